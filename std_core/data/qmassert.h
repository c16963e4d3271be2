// Assertions for programming errors: always on, also in release builds, because a broken
// invariant in pixel or undo code corrupts documents silently if it is allowed to continue.
#pragma once

[[noreturn]] void qmAssertFailed(const char* expression, const char* source, int line);

// Prints the expression text and the source file that names it, then aborts.
#define QM_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : qmAssertFailed(#expr, __FILE__, __LINE__))
