/*
 * Builds the launch-progress event and sends it to the sink. The other emitters and the reporter
 * end in the overload taking text and percent, where exceptions are swallowed.
 */
#include "minecraft/launch_progress.hpp"

namespace bm::minecraft {

json::Ordered launch_progress_to_json(const LaunchProgress& p) {
  json::Ordered o = json::Ordered::object();
  o["phase"] = p.phase;
  o["percent"] = p.percent;
  return o;
}

void emit_launch_progress(const GameSink& sink, std::string_view phase, uint8_t percent) {
  LaunchProgress p{std::string(phase), percent};
  try {
    emit_event(sink, events::kLaunchProgress, launch_progress_to_json(p));
  } catch (...) {
    // Progress is advisory: the launch goes on without it.
  }
}

void emit_launch_progress(const GameSink& sink, const LaunchPhase& phase) {
  emit_launch_progress(sink, phase.text, phase.percent);
}

void emit_unpacking_progress(const GameSink& sink) { emit_launch_progress(sink, phase::kUnpackJava); }

// The lambda holds its own copy of the sink, so the reporter does not depend on the caller's
// reference staying alive.
ProgressReporter progress_reporter(const GameSink& sink) {
  return [sink](std::string_view phase, uint8_t percent) { emit_launch_progress(sink, phase, percent); };
}

}  // namespace bm::minecraft
