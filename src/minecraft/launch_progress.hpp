#pragma once
// The `launch-progress` event: what the launch is doing, for the front end.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/host.hpp"
#include "common/json_strict.hpp"
#include "minecraft/progress_reporter.hpp"

namespace bm::minecraft {

inline constexpr const char* kLaunchProgressEvent = "launch-progress";

struct LaunchProgress {
  std::string phase;     // Russian text of the step
  uint8_t percent = 0;   // 0..100
};

// {"phase":...,"percent":...} in this order.
json::Ordered launch_progress_to_json(const LaunchProgress& p);

// Emits `launch-progress` to the page; a failing emit is ignored.
void emit_launch_progress(Host& host, std::string_view phase, uint8_t percent);
// "Распаковка Java 8..." at 22, before the runtime archive is unpacked.
void emit_unpacking_progress(Host& host);

// What loop steps are handed when they report progress themselves.
ProgressReporter progress_reporter(Host& host);

}  // namespace bm::minecraft
