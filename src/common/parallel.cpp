#include "common/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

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

// Threads made anew for the call: for a call while the kept helpers are
// taken, and for a call that limits its threads.
void run_on_new_threads(Job& job, size_t helpers) {
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back([&job] { job.drain(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far, and this one, do it all
    }
  }
  job.drain();
  for (auto& t : threads) t.join();
}

// Helper threads made on the first call and kept for the life of the
// process: starting a dozen threads for every call costs milliseconds while
// the process maps their stacks. One call at a time has them. A helper joins
// without taking a lock, so a busy machine cannot make the helpers wait for
// one another to be scheduled.
class Pool {
 public:
  static Pool& get() {
    static Pool* pool = new Pool;  // never destroyed: helpers wait on it until exit
    return *pool;
  }

  size_t helpers() const { return helpers_; }

  // False when another call has the helpers.
  bool run(Job& job) {
    Job* none = nullptr;
    if (helpers_ == 0 || !current_.compare_exchange_strong(none, &job)) return false;
    generation_.fetch_add(1);
    generation_.notify_all();
    job.drain();
    current_.store(nullptr);
    // A helper counts itself in before it looks for the job: once the count
    // is back to zero, none of them can still reach this one.
    for (int busy; (busy = busy_.load()) != 0;) busy_.wait(busy);
    return true;
  }

 private:
  Pool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 1; t < cores; ++t) {
      try {
        std::thread([this] { serve(); }).detach();
        ++helpers_;
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  void serve() {
    for (;;) {
      const uint32_t seen = generation_.load();
      busy_.fetch_add(1);
      if (Job* job = current_.load()) job->drain();
      if (busy_.fetch_sub(1) == 1) busy_.notify_all();
      generation_.wait(seen);
    }
  }

  std::atomic<Job*> current_{nullptr};
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> busy_{0};
  size_t helpers_ = 0;
};

}  // namespace

void parallel_for(size_t n, const std::function<void(size_t)>& work, unsigned max_threads) {
  if (n == 0) return;
  Job job;
  job.n = n;
  job.work = &work;
  if (max_threads == 1 || n == 1) return job.drain();
  if (max_threads == 0 && Pool::get().run(job)) return;
  const unsigned cores = max_threads ? max_threads : std::max(1u, std::thread::hardware_concurrency());
  run_on_new_threads(job, std::min<size_t>(cores, n) - 1);
}

}  // namespace bm
