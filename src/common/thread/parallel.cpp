#include "common/thread/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/thread/worker.hpp"

namespace bm {

namespace {

struct Job {
  size_t n = 0;
  const std::function<void(size_t)>* work = nullptr;
  std::atomic<size_t> next{0};

  void drain() {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) (*work)(i);
  }
};

// Starts `helpers` threads as a tree, each thread starting at most two, so the
// last one runs after a few thread starts instead of one start per thread;
// then takes items itself and waits for the threads it started. A thread
// that cannot be started leaves its share to the others.
void work_with_helpers(Job& job, size_t helpers) {
  Worker children[2];
  if (helpers > 0) {
    const size_t first = (helpers - 1) / 2;  // what the first child starts in its turn
    const size_t second = helpers >= 2 ? helpers - 2 - first : 0;
    size_t started = 0;
    for (size_t share : {first, second}) {
      if (started == std::min<size_t>(helpers, 2)) break;
      if (!children[started].start([&job, share] { work_with_helpers(job, share); })) break;
      ++started;
    }
  }
  job.drain();
  for (auto& t : children) t.join();
}

}  // namespace

void parallel_for(size_t n, const std::function<void(size_t)>& work, unsigned max_threads) {
  if (n == 0) return;
  Job job;
  job.n = n;
  job.work = &work;
  const unsigned cores = max_threads ? max_threads : std::max(1u, std::thread::hardware_concurrency());
  work_with_helpers(job, std::min<size_t>(cores, n) - 1);
}

}  // namespace bm
