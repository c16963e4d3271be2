// The folder where tests leave images for people to look at (never compared with anything):
// build/test/artefacts/ beside every build configuration, created on first use.
#pragma once

#include <QString>

QString testArtefactsFolder();
