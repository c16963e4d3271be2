// The one parallel-for over image rows. Rows may run concurrently for n > 1; the caller waits
// for all of them. Row bodies share no memory, take no lock, and must not throw.
#pragma once

#include <utility>

namespace parallel_detail {
using RowFunction = void (*)(void* context, int row);
// Runs fn(context, i) for i in 0 .. n-1 (n > 1) through the selected backend.
void runRows(int n, void* context, RowFunction fn);
}  // namespace parallel_detail

// n = 0 does nothing, n = 1 runs on the calling thread. Safe to call from several threads at
// once and from inside another parallelFor body.
template <typename Body>
void parallelFor(int n, Body&& body) {
    if (n <= 0) return;
    if (n == 1) {
        body(0);
        return;
    }
    using B = std::remove_reference_t<Body>;
    parallel_detail::runRows(n, const_cast<void*>(static_cast<const void*>(&body)),
                             [](void* context, int row) { (*static_cast<B*>(context))(row); });
}

// The name of the backend the build selected ("tbb", "serial" or "threads").
const char* parallelBackendName();
