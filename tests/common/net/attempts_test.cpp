#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/net/attempts.hpp"

using namespace bm;

TEST(Attempts, WaitsStopsAndGivesUp) {
  using K = Attempt::Kind;
  struct Case {
    const char* name;
    std::vector<K> outcomes;  // of attempts 1, 2, ...
    int tries;                // attempts made
    std::vector<int> waits;   // seconds
    bool ok;
    bool exhausted;
  } cases[] = {
      {"first succeeds", {K::done}, 1, {}, true, false},
      {"two retries then success", {K::retry, K::retry, K::done}, 3, {1, 2}, true, false},
      {"a retry at once does not wait", {K::retry_at_once, K::retry, K::done}, 3, {2}, true, false},
      {"a stop ends it, nothing to clean", {K::retry, K::stop, K::done}, 2, {1}, false, false},
      {"every attempt fails", {K::retry, K::retry_at_once, K::retry}, 3, {1}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int tries = 0;
    bool exhausted = false;
    std::vector<int> waits;
    Sleeper sleep = [&](std::chrono::nanoseconds d) {
      waits.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    };
    auto r = run_attempts(
        3, sleep,
        [&](int i) {
          ++tries;
          EXPECT_EQ(i, tries);
          return Attempt{c.outcomes[i - 1], "error of attempt " + std::to_string(i)};
        },
        [&] { exhausted = true; });
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error(), "error of attempt " + std::to_string(c.tries));
    }
    EXPECT_EQ(exhausted, c.exhausted);
  }
}

TEST(Attempts, RetryableStatuses) {
  for (long s : {408L, 429L, 500L, 502L, 503L, 599L}) EXPECT_TRUE(retryable_status(s)) << s;
  for (long s : {200L, 206L, 301L, 400L, 403L, 404L, 416L}) EXPECT_FALSE(retryable_status(s)) << s;
}
