/*
 * Hands out paths in the artefact folder, which each call creates if missing.
 */
#include "artefacts.h"

#include <QDir>

QString testArtefactsFolder() {
    const QString folder = QStringLiteral(STRENNA_ARTEFACTS_DIR);
    QDir().mkpath(folder);
    return folder;
}

QString testArtefactPath(const QString& name) {
    return testArtefactsFolder() + '/' + name;
}
