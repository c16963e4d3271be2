// parallelFor on oneTBB: work-stealing, safe to nest and to call from several threads.
#include "std_core/platform/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

void parallel_detail::runRows(int n, void* context, RowFunction fn) {
    tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int>& range) {
        for (int row = range.begin(); row != range.end(); ++row) fn(context, row);
    });
}

const char* parallelBackendName() { return "tbb"; }
