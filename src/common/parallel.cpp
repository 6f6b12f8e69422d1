#include "common/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace bm {

void parallel_for(size_t n, const std::function<void(size_t)>& work, unsigned max_threads) {
  if (n == 0) return;
  unsigned cores = max_threads ? max_threads : std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>(cores, n) - 1;
  std::atomic<size_t> next{0};
  auto drain = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  };
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // the threads started so far, and this one, do it all
    }
  }
  drain();
  for (auto& t : threads) t.join();
}

}  // namespace bm
