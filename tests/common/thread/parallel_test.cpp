#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/thread/parallel.hpp"

using namespace bm;

TEST(ParallelFor, EveryIndexOnceWhateverTheThreadCount) {
  struct Case {
    size_t n;
    unsigned threads;
  } cases[] = {{0, 0}, {1, 0}, {3, 8}, {1000, 0}, {1000, 1}, {17, 4}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> calls(c.n);
    parallel_for(c.n, [&](size_t i) { calls[i].fetch_add(1); }, c.threads);
    for (size_t i = 0; i < c.n; ++i) EXPECT_EQ(calls[i].load(), 1) << "n " << c.n << " index " << i;
  }
}

TEST(ParallelFor, CallsAtOnceAndWithinEachOtherEachFinishTheirOwn) {
  // Callers on several threads, and a call made inside another call's work,
  // must each see every one of their items done once before they return.
  constexpr size_t kOuter = 16, kInner = 16, kCallers = 4;
  std::vector<std::vector<std::atomic<int>>> inner(kCallers * kOuter);
  for (auto& v : inner) v = std::vector<std::atomic<int>>(kInner);
  std::vector<std::atomic<int>> outer(kCallers * kOuter);
  std::vector<std::thread> callers;
  for (size_t c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      parallel_for(kOuter, [&](size_t i) {
        const size_t k = c * kOuter + i;
        parallel_for(kInner, [&](size_t j) {
          if (j % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // still running at the end
          inner[k][j].fetch_add(1);
        });
        for (size_t j = 0; j < kInner; ++j) EXPECT_EQ(inner[k][j].load(), 1);  // all done on return
        outer[k].fetch_add(1);
      });
      for (size_t i = 0; i < kOuter; ++i) EXPECT_EQ(outer[c * kOuter + i].load(), 1);
    });
  for (auto& t : callers) t.join();
}
