// The start-up benchmark's child: the benchmark executable started again by itself with
// kStartUpChildVariable set runs one start and reports when its window is first exposed.
#pragma once

// "first" or "second" for the editor's start-up as main runs it, "bare" for a QMainWindow alone.
inline constexpr const char* kStartUpChildVariable = "STRENNA_BENCH_START_UP";
// The line the child prints once its window is exposed and painted.
inline constexpr const char* kStartUpExposedLine = "start-up: window exposed";

// Runs the start named by mode in this process, before any application object exists; the
// process's exit code.
int runStartUpChild(int argc, char** argv, const char* mode);
