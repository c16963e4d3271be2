// The editor's own folders: its data folder, the per-process temporary root with the
// per-operation folders inside it, and the layer-effect preset folder.
#pragma once

#include "std_core/data/qmstring.h"

// The per-user data folder ($XDG_DATA_HOME/org.strenna.Strenna), created when missing; no
// trailing '/'. Empty when the platform names no data folder.
QMString appDataLocation();
// This process's own temporary root, "Temp/<pid>-XXXXXX" in the data folder, made atomically on
// first use (and again when it disappeared or the data folder moved); with a trailing '/'.
// Empty when it cannot be made.
QMString appTempFolder();
// A new, empty folder "TEMP_" + ten random characters inside appTempFolder, made atomically so
// that two operations never share one; with a trailing '/'. Empty when it cannot be made.
QMString makeUniqueTempFolder();
// The data folder + "/Presets/LayerFX": the path only, nothing is created.
QMString layerEffectPresetsFolder();
bool removeFolderRecursively(const QMString& path);
// Removes this process's temporary root, and only when it lies inside the data folder; at exit.
void removeAppTempFolder();
