#pragma once
// What a launch and its game tell the desktop, as plain callbacks: the command
// glue fills them from the host, so the game's work never sees the host.
#include <functional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::minecraft {

struct GameSink {
  // An event for the page: {event, payload}.
  std::function<void(std::string_view event, const json::Ordered& payload)> emit;
  // The launcher steps aside while a game started with closeOnLaunch runs ...
  std::function<void()> hide_window;
  // ... and comes back (unminimized, shown, focused) when it ends.
  std::function<void()> restore_window;
};

// Opens a file:// URI with the desktop's default handler.
using UriOpener = std::function<Status(const std::string& uri)>;

inline void emit_event(const GameSink& sink, std::string_view event, const json::Ordered& payload) {
  if (sink.emit) sink.emit(event, payload);
}

}  // namespace bm::minecraft
