// Programs run by tests as separate processes (the decoders that read exports back), with an
// argument list and no shell.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace toolrun {

struct ToolRun {
    int exitCode = -1; // -1 when the program did not start, crashed or ran past a minute
    QByteArray output; // standard output only
};

ToolRun runTool(const QString& program, const QStringList& arguments);

} // namespace toolrun
