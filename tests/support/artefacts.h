// The folder where tests leave images for people to look at (never compared with anything):
// artefacts/ in the build folder (build/test/artefacts/ for the full test run), made on first use.
#pragma once

#include <QString>

QString testArtefactsFolder();
// name inside that folder.
QString testArtefactPath(const QString& name);
