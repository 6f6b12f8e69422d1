#pragma once
// The one way code waits where tests must not wait for real.
#include <chrono>
#include <functional>

namespace bm {

using Sleeper = std::function<void(std::chrono::nanoseconds)>;

void real_sleep(std::chrono::nanoseconds d);

}  // namespace bm
