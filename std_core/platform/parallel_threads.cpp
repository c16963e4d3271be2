// parallelFor on plain std::threads, built only for ThreadSanitizer runs. Debian's oneTBB is not
// instrumented, so the tool cannot see its task hand-offs and reports every row body that reads
// the caller's variables. Here each call starts its own threads and joins them before it returns:
// the start and the join are the only hand-offs, and the tool sees both.
#include "std_core/platform/parallel.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>

namespace {

// The same count on every machine, so a run finds the same interleavings wherever it runs; four
// is enough to split every row range and keeps nested calls from starting hundreds of threads.
constexpr int kThreads = 4;

void runBlock(int first, int last, void* context, parallel_detail::RowFunction fn) {
    for (int row = first; row < last; ++row) fn(context, row);
}

} // namespace

void parallel_detail::runRows(int n, void* context, RowFunction fn) {
    // Tests that pin one thread with oneTBB's global control get one thread here as well.
    const std::size_t allowed =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const int threads = std::max(
        1, std::min({kThreads, n, static_cast<int>(std::min<std::size_t>(allowed, kThreads))}));
    // Contiguous blocks of rows; the calling thread takes the first.
    auto blockStart = [&](int t) {
        return static_cast<int>(static_cast<long long>(n) * t / threads);
    };
    std::array<std::thread, kThreads> workers;
    for (int t = 1; t < threads; ++t)
        workers[static_cast<std::size_t>(t)] =
            std::thread(runBlock, blockStart(t), blockStart(t + 1), context, fn);
    runBlock(0, blockStart(1), context, fn);
    for (int t = 1; t < threads; ++t) workers[static_cast<std::size_t>(t)].join();
}

const char* parallelBackendName() {
    return "threads";
}
