// The one LeakSanitizer suppression list of every executable with a Qt application object (the
// editor and the test programs). Qt's platform plug-ins, fontconfig, glib, D-Bus and the HEVC
// encoder keep process-lifetime caches that would be reported at exit; the project's own
// allocations are still checked. Each main defines
//   extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }
// since the sanitizer looks the function up in the program, not in a library.
#pragma once

inline constexpr char kLeakSuppressions[] =
    "leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\n"
    "leak:libglib-2.0\nleak:libdbus-1\nleak:libx265\n";
