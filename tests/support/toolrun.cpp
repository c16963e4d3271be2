// Running a test's helper program; see toolrun.h.
#include "support/toolrun.h"

#include <QProcess>

namespace toolrun {

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ToolRun run;
    // A failed start or a timeout returns the defaults, exit code -1 and no output.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return run;
    // An exit code means something only after a normal exit, so a crash reports -1, though its
    // output is still read.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    return run;
}

} // namespace toolrun
