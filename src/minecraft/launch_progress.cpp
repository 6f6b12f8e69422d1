#include "minecraft/launch_progress.hpp"

namespace bm::minecraft {

json::Ordered launch_progress_to_json(const LaunchProgress& p) {
  json::Ordered o = json::Ordered::object();
  o["phase"] = p.phase;
  o["percent"] = p.percent;
  return o;
}

void emit_launch_progress(Host& host, std::string_view phase, uint8_t percent) {
  LaunchProgress p{std::string(phase), percent};
  try {
    host.emit(events::kLaunchProgress, launch_progress_to_json(p));
  } catch (...) {
    // Progress is advisory: the launch goes on without it.
  }
}

void emit_launch_progress(Host& host, const LaunchPhase& phase) { emit_launch_progress(host, phase.text, phase.percent); }

void emit_unpacking_progress(Host& host) { emit_launch_progress(host, phase::kUnpackJava); }

ProgressReporter progress_reporter(Host& host) {
  return [&host](std::string_view phase, uint8_t percent) { emit_launch_progress(host, phase, percent); };
}

}  // namespace bm::minecraft
