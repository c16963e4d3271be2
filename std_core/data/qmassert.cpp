// The one place an assertion ends the program.
#include "std_core/data/qmassert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Names the source as its module path (std_core/data/qmparameter), not the build's absolute path.
const char* moduleName(const char* file) {
    for (const char* root : {"std_core/", "core/", "interface/", "app/"}) {
        if (const char* at = std::strstr(file, root)) return at;
    }
    return file;
}

}  // namespace

void qmAssertFailed(const char* expression, const char* source, int line) {
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", expression, moduleName(source), line);
    std::fflush(stderr);
    std::abort();
}
