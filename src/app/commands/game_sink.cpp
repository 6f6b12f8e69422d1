#include "app/commands/game_sink.hpp"

namespace bm::commands {

minecraft::GameSink game_sink(Host& host) {
  return {
      .emit = [&host](std::string_view event, const json::Ordered& payload) { host.emit(event, payload); },
      .hide_window =
          [&host] {
            if (host.window_exists()) (void)host.hide_window();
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

minecraft::UriOpener uri_opener(Host& host) {
  return [&host](const std::string& uri) { return host.open_uri(uri); };
}

}  // namespace bm::commands
