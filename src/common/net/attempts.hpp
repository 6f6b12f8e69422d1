#pragma once
// The retry rule of every download: a few attempts, waiting i seconds after the
// i-th failed one when the failure is worth another try.
#include <functional>
#include <string>

#include "common/result.hpp"
#include "common/thread/sleep.hpp"

namespace bm {

// Statuses worth another attempt: 408, 429 and every 5xx.
bool retryable_status(long status);

// What one attempt came to.
struct Attempt {
  enum Kind {
    done,           // the loop ends with success
    retry,          // worth another attempt after the wait
    retry_at_once,  // worth another attempt without a wait
    stop,           // the loop ends with `error` at once
  } kind = done;
  std::string error;

  static Attempt ok() { return {}; }
  static Attempt again(std::string e) { return {retry, std::move(e)}; }
  static Attempt again_at_once(std::string e) { return {retry_at_once, std::move(e)}; }
  static Attempt fail_now(std::string e) { return {stop, std::move(e)}; }
};

// Runs `attempt(1..count)` until one is done or stops. After attempt i asks for
// a retry it waits i seconds (none for retry_at_once); when the last one asks
// for another, `exhausted` runs and its error is the answer.
Status run_attempts(int count, const Sleeper& sleep, const std::function<Attempt(int i)>& attempt,
                    const std::function<void()>& exhausted = {});

}  // namespace bm
