#pragma once
// Collects the progress steps an install step reports.
#include <string>
#include <vector>

#include "minecraft/progress_reporter.hpp"

namespace bm::test {

struct ProgressRecorder {
  std::vector<minecraft::ProgressStep> steps;
  minecraft::ProgressReporter reporter() {
    return [this](std::string_view phase, uint8_t percent) { steps.push_back({std::string(phase), percent}); };
  }
};

}  // namespace bm::test
