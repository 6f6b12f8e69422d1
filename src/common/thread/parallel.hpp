#pragma once
// Independent work items spread over the machine's cores.
#include <cstddef>
#include <functional>

namespace bm {

// Calls work(i) once for every i in [0, n), on up to `max_threads` threads
// (0: one per core) including the caller's; returns when all are done. The
// calls must not depend on one another. A thread that cannot be started
// leaves its share to the others; `work` must not throw.
void parallel_for(size_t n, const std::function<void(size_t)>& work, unsigned max_threads = 0);

}  // namespace bm
