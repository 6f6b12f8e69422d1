#include "common/net/attempts.hpp"

#include <chrono>

namespace bm {

bool retryable_status(long s) { return s == 408 || s == 429 || s >= 500; }

Status run_attempts(int count, const Sleeper& sleep, const std::function<Attempt(int i)>& attempt,
                    const std::function<void()>& exhausted) {
  for (int i = 1; i <= count; ++i) {
    Attempt a = attempt(i);
    if (a.kind == Attempt::done) return {};
    if (a.kind == Attempt::stop) return fail(std::move(a.error));
    if (i == count) {
      if (exhausted) exhausted();
      return fail(std::move(a.error));
    }
    if (a.kind == Attempt::retry) sleep(std::chrono::seconds(i));
  }
  return {};
}

}  // namespace bm
