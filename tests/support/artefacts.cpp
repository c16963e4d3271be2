#include "artefacts.h"

#include <QDir>

QString testArtefactsFolder() {
    const QString folder = QStringLiteral(STRENNA_ARTEFACTS_DIR);
    QDir().mkpath(folder);
    return folder;
}
