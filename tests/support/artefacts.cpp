#include "artefacts.h"

#include <QCoreApplication>
#include <QDir>

QString testArtefactsFolder() {
    // The test executables live in build/<configuration>/tests/.
    const QString folder = QCoreApplication::applicationDirPath() + "/../../test/artefacts";
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}
