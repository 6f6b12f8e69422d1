#include "common/thread/sleep.hpp"

#include <thread>

namespace bm {

void real_sleep(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }

}  // namespace bm
