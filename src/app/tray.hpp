#pragma once
// The tray icon's menu: a status line for the server, "Играть", "Открыть
// лаунчер" and "Выйти"; what its items do and how the status line reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "common/result.hpp"

namespace bm {

inline constexpr std::string_view kTrayIconId = "main";
inline constexpr std::string_view kTrayTooltip = "Brindlemoor Launcher";
inline constexpr std::string_view kTrayStatus = "tray_status";
inline constexpr std::string_view kTrayPlay = "tray_play";
inline constexpr std::string_view kTrayOpen = "tray_open";
inline constexpr std::string_view kTrayQuit = "tray_quit";

// Top to bottom; a separator is an item with an empty id.
std::vector<TrayItem> tray_menu_items();

// Builds the tray through the host and records that its items exist.
Status create_tray_icon(App& app);

void handle_tray_menu_event(App& app, std::string_view id);

struct TrayStatus {
  std::optional<uint32_t> online;
  std::optional<uint32_t> max_players;
  std::optional<uint64_t> latency_ms;
  bool server_online = false;
  bool game_running = false;
};

std::string tray_status_text(const TrayStatus& s);
std::string_view tray_play_label(bool game_running);

// Nothing happens before the tray exists; "Tray lock poisoned" on a broken lock.
Status update_tray_status(App& app, const TrayStatus& s);

}  // namespace bm
