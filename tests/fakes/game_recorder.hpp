#pragma once
// Records what a launch and its game tell the desktop through their callbacks
// (minecraft::GameSink, minecraft::UriOpener), for the game layer's own tests.
#include <mutex>
#include <string>
#include <vector>

#include "minecraft/game_sink.hpp"

namespace bm::test {

class GameRecorder {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };

  bool fail_open = false;  // the opener answers "no handler"

  minecraft::GameSink sink();
  minecraft::UriOpener opener();

  std::vector<Event> events() const;
  std::vector<std::string> actions() const;  // "hide", "restore"
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::string> actions_;
  std::vector<std::string> opened_;
};

// A recorder that lives until the process ends, for game reader and watcher
// threads that outlive a test's scope. Kept reachable, so it is no leak.
GameRecorder& lasting_game_recorder();

}  // namespace bm::test
