#include "app/tray.hpp"

#include "common/events.hpp"
#include "common/text/text.hpp"

namespace bm {

namespace {
constexpr const char* kStatusConnecting = "{} · Подключение...";
constexpr const char* kPlay = "Играть";
constexpr const char* kOpen = "Открыть лаунчер";
constexpr const char* kQuit = "Выйти";
constexpr const char* kStatusOffline = "{} · Офлайн";
constexpr const char* kStatusWithPing = "{} · {} · {} мс";
constexpr const char* kStatusOnline = "{} · {}";
constexpr const char* kGameRunning = "Игра запущена";

constexpr std::string_view kServer = "Clockthorne #1";
}

std::vector<TrayItem> tray_menu_items() {
  return {
      {std::string(kTrayStatus), fmt(kStatusConnecting, kServer), false},
      {"", "", false},
      {std::string(kTrayPlay), kPlay, true},
      {std::string(kTrayOpen), kOpen, true},
      {"", "", false},
      {std::string(kTrayQuit), kQuit, true},
  };
}

Status create_tray_icon(App& app) {
  // A host failure returns here, before has_items is set, so later updates stay off.
  BM_TRY(app.host.create_tray(tray_menu_items()));
  // A broken tray record only means later status updates change nothing.
  if (auto tray = app.tray.lock()) (*tray)->has_items = true;
  return {};
}

void handle_tray_menu_event(App& app, std::string_view id) {
  Host& host = app.host;
  if (id == kTrayQuit) {
    host.exit(0);
    return;
  }
  // Ids without an action, such as the disabled status line or a separator, end here and leave the
  // window alone.
  if (id != kTrayOpen && id != kTrayPlay) return;
  // Each step is tried even when the one before failed.
  (void)host.unminimize_window();
  (void)host.show_window();
  (void)host.focus_window();
  // Play differs from open only by this event, sent after the attempts to bring the window
  // forward.
  if (id == kTrayPlay) host.emit(events::kTrayLaunch, nullptr);
}

std::string tray_status_text(const TrayStatus& s) {
  if (!s.server_online) return fmt(kStatusOffline, kServer);
  // Missing counts read as 0 of 30; with 5 online and a latency of 42 the line is "Clockthorne #1
  // · 5/30 · 42 мс".
  std::string players = fmt("{}/{}", s.online.value_or(0), s.max_players.value_or(30));
  // Tests presence, not value, so a latency of 0 is still printed.
  if (s.latency_ms) return fmt(kStatusWithPing, kServer, players, *s.latency_ms);
  return fmt(kStatusOnline, kServer, players);
}

std::string_view tray_play_label(bool game_running) { return game_running ? kGameRunning : kPlay; }

Status update_tray_status(App& app, const TrayStatus& s) {
  auto tray = app.tray.lock();
  if (!tray) return fail(kTrayLockPoisoned);
  if (!(*tray)->has_items) return {};
  // Item failures are not the caller's concern.
  (void)app.host.set_tray_item(kTrayStatus, tray_status_text(s), false);
  (void)app.host.set_tray_item(kTrayPlay, tray_play_label(s.game_running), !s.game_running);
  return {};
}

}  // namespace bm
