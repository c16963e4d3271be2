#include "std_core/platform/parallel.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(ParallelFor, RunsEachRowExactlyOnce) {
    for (int n : {0, 1, 2, 7, 1000}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(n));
        parallelFor(n, [&](int row) { hits[static_cast<size_t>(row)].fetch_add(1); });
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(hits[static_cast<size_t>(i)].load(), 1) << n << ":" << i;
    }
}

TEST(ParallelFor, SingleRowRunsOnTheCallingThread) {
    std::thread::id seen;
    parallelFor(1, [&](int) { seen = std::this_thread::get_id(); });
    EXPECT_EQ(seen, std::this_thread::get_id());
}

TEST(ParallelFor, NestsAndRunsFromTwoThreadsAtOnce) {
    auto work = [] {
        std::atomic<long> sum{0};
        parallelFor(64, [&](int row) {
            parallelFor(64, [&](int column) { sum.fetch_add(row * 64 + column); });
        });
        return sum.load();
    };
    const long expected = 4096L * 4095L / 2;
    long a = 0;
    std::thread other([&] { a = work(); });
    const long b = work();
    other.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

// Tests that compare one thread with several pin one thread through oneTBB's control; every
// backend must honour it, or such a comparison would set the backend against itself.
TEST(ParallelFor, OneThreadControlKeepsRowsOnTheCallingThread) {
    auto threadsUsed = [] {
        std::vector<std::thread::id> ids(64);
        parallelFor(64,
                    [&](int row) { ids[static_cast<size_t>(row)] = std::this_thread::get_id(); });
        return std::set<std::thread::id>(ids.begin(), ids.end());
    };
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_EQ(threadsUsed(), std::set<std::thread::id>{std::this_thread::get_id()});
    }
    // The ThreadSanitizer backend always splits the rows over its four threads.
    if (std::string(parallelBackendName()) == "threads") EXPECT_EQ(threadsUsed().size(), 4u);
}
