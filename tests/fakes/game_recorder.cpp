#include "fakes/game_recorder.hpp"

#include <memory>

namespace bm::test {

minecraft::GameSink GameRecorder::sink() {
  return {
      .emit =
          [this](std::string_view event, const json::Ordered& payload) {
            std::lock_guard l(mutex_);
            events_.push_back({std::string(event), payload});
          },
      .hide_window =
          [this] {
            std::lock_guard l(mutex_);
            actions_.push_back("hide");
          },
      .restore_window =
          [this] {
            std::lock_guard l(mutex_);
            actions_.push_back("restore");
          },
  };
}

minecraft::UriOpener GameRecorder::opener() {
  return [this](const std::string& uri) -> Status {
    std::lock_guard l(mutex_);
    if (fail_open) return fail("no handler");
    opened_.push_back(uri);
    return {};
  };
}

std::vector<GameRecorder::Event> GameRecorder::events() const { std::lock_guard l(mutex_); return events_; }
std::vector<std::string> GameRecorder::actions() const { std::lock_guard l(mutex_); return actions_; }
std::vector<std::string> GameRecorder::opened() const { std::lock_guard l(mutex_); return opened_; }

GameRecorder& lasting_game_recorder() {
  static std::mutex mutex;
  // Never destroyed: threads may still use a recorder while the process ends.
  static auto* recorders = new std::vector<std::unique_ptr<GameRecorder>>();
  std::lock_guard lock(mutex);
  return *recorders->emplace_back(std::make_unique<GameRecorder>());
}

}  // namespace bm::test
