// The command runtime's pool: a burst of waiting jobs gets at most a fixed
// number of threads, and the rest start in the order they came.
#include "app/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace bm {
namespace {

using namespace std::chrono_literals;

int threads_of_this_process() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Jobs that wait until the test lets them go, recording the order they started in.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int released = 0;  // how many may end
  std::vector<int> started;

  void job(int i) {
    std::unique_lock l(mutex);
    started.push_back(i);
    changed.notify_all();
    const int ticket = static_cast<int>(started.size());
    changed.wait(l, [&] { return released >= ticket; });
  }
  bool wait_started(size_t n) {
    std::unique_lock l(mutex);
    return changed.wait_for(l, 20s, [&] { return started.size() >= n; });
  }
  void release(int n) {
    std::lock_guard l(mutex);
    released += n;
    changed.notify_all();
  }
};

TEST(CommandRuntime, ABurstIsQueuedInOrderOnAFixedNumberOfThreads) {
  constexpr int kJobs = 5000;
  constexpr int kPool = CommandRuntime::kWorkerThreads;
  Gate gate;
  // A first thread makes a sanitizer start its own helper thread; count after it.
  std::thread([] {}).join();
  const int before = threads_of_this_process();
  CommandRuntime runtime;
  for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(runtime.spawn([&gate, i] { gate.job(i); })) << i;
  ASSERT_TRUE(gate.wait_started(kPool));
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard l(gate.mutex);
    EXPECT_EQ(gate.started.size(), static_cast<size_t>(kPool)) << "no more jobs run than the pool has threads";
  }
  EXPECT_EQ(runtime.threads(), kPool);
  EXPECT_LE(threads_of_this_process(), before + kPool);
  EXPECT_EQ(runtime.running(), kJobs);

  // One ends at a time: each time the next in line starts, not a later one.
  for (int next = kPool; next < kPool + 100; ++next) {
    gate.release(1);
    ASSERT_TRUE(gate.wait_started(next + 1));
    std::lock_guard l(gate.mutex);
    EXPECT_EQ(gate.started.back(), next);
  }
  gate.release(kJobs);
  EXPECT_TRUE(runtime.wait_idle(60s));
  {
    std::lock_guard l(gate.mutex);
    EXPECT_EQ(gate.started.size(), static_cast<size_t>(kJobs)) << "every job ran";
  }
  EXPECT_EQ(runtime.threads(), kPool) << "the threads are kept for later jobs";
}

TEST(CommandRuntime, ThreadsAreReusedAndAThrowingJobDoesNotStopThePool) {
  CommandRuntime runtime;
  std::atomic<int> ran{0};
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(runtime.spawn([&ran, i] {
        ++ran;
        if (i == 3) throw std::runtime_error("job failed");
      }));
    }
    EXPECT_TRUE(runtime.wait_idle(10s));
  }
  EXPECT_EQ(ran.load(), 30);
  EXPECT_LE(runtime.threads(), CommandRuntime::kWorkerThreads);
  EXPECT_EQ(runtime.running(), 0);
}

}  // namespace
}  // namespace bm
