#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "common/parallel.hpp"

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
