// parallelFor on the calling thread, for ThreadSanitizer runs and debugging.
#include "std_core/platform/parallel.h"

void parallel_detail::runRows(int n, void* context, RowFunction fn) {
    for (int row = 0; row < n; ++row) fn(context, row);
}

const char* parallelBackendName() { return "serial"; }
