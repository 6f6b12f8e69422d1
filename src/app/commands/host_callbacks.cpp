#include "app/commands/host_callbacks.hpp"

#include <malloc.h>

namespace bm::commands {

minecraft::GameSink host_game_sink(Host& host) {
  return {
      .emit = [&host](std::string_view event, const json::Ordered& payload) { host.emit(event, payload); },
      .hide_window =
          [&host] {
            if (host.window_exists()) (void)host.hide_window();
            // The window hides for a game once the launch's work is done: the
            // heap it freed goes back to the system, here on the launch's
            // thread rather than the window's.
            malloc_trim(0);
          },
      .restore_window =
          [&host] {
            if (!host.window_exists()) return;
            (void)host.unminimize_window();
            (void)host.show_window();
            (void)host.focus_window();
          },
  };
}

minecraft::UriOpener host_uri_opener(Host& host) {
  return [&host](const std::string& uri) { return host.open_uri(uri); };
}

}  // namespace bm::commands
