#pragma once
// How an install step reports its progress: a phase text and a percentage.
// The launch hands in one that emits `launch-progress`; the repair none.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bm::minecraft {

using ProgressReporter = std::function<void(std::string_view phase, uint8_t percent)>;

struct ProgressStep {
  std::string phase;
  uint8_t percent = 0;
  bool operator==(const ProgressStep&) const = default;
};

inline void report(const ProgressReporter& progress, std::string_view phase, uint8_t percent) {
  if (progress) progress(phase, percent);
}

}  // namespace bm::minecraft
