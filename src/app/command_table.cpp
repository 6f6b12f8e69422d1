// The command table: every command the page can call, its kind and its body.
#include <array>

#include "app/commands/commands.hpp"
#include "app/dispatcher.hpp"

namespace bm {

namespace {
using enum CommandKind;
namespace c = commands;

// Each row ties the name the page sends as "cmd" to its kind and its body, so renaming a string
// here breaks the page's calls. The array's size is written out by hand and must change with the
// rows: too many rows do not compile, but too few do, leaving empty entries at the end that
// command_table() would also hand out.
constexpr std::array<CommandSpec, 39> kCommands = {{
    {"get_launcher_state", Sync, c::get_launcher_state},
    {"save_settings", Sync, c::save_settings},
    {"show_main_window", Sync, c::show_main_window},
    {"update_tray_status", Sync, c::update_tray_status},
    {"open_game_dir", Sync, c::open_game_dir},
    {"open_screenshots_dir", Sync, c::open_screenshots_dir},
    {"open_crash_reports_dir", Sync, c::open_crash_reports_dir},
    {"open_external_url", Sync, c::open_external_url},
    {"logout_brindlemoor", Sync, c::logout_brindlemoor},
    {"get_crash_tail", Sync, c::get_crash_tail},
    {"open_latest_log", Sync, c::open_latest_log},
    {"get_visual_packs_state", Sync, c::get_visual_packs_state},
    {"apply_graphics_preset", Async, c::apply_graphics_preset},
    {"apply_visual_pack", Async, c::apply_visual_pack},
    {"repair_client", Async, c::repair_client},
    {"check_update", Async, c::check_update},
    {"open_player_cabinet", Async, c::open_player_cabinet},
    {"sync_discord_presence", Async, c::sync_discord_presence},
    {"login_brindlemoor", Async, c::login_brindlemoor},
    {"refresh_mc_session", Async, c::refresh_mc_session},
    {"set_mc_nickname", Async, c::set_mc_nickname},
    {"upload_skin", Async, c::upload_skin},
    {"delete_skin", Async, c::delete_skin},
    {"import_skin_by_username", Async, c::import_skin_by_username},
    {"get_cloud_backup_meta", Async, c::get_cloud_backup_meta},
    {"backup_cloud_profile", Async, c::backup_cloud_profile},
    {"restore_cloud_profile", Async, c::restore_cloud_profile},
    {"get_server_status", Async, c::get_server_status},
    {"list_local_screenshots", Async, c::list_local_screenshots},
    {"read_local_screenshot", Async, c::read_local_screenshot},
    {"upload_screenshot", Async, c::upload_screenshot},
    {"delete_gallery_screenshot", Async, c::delete_gallery_screenshot},
    {"get_gallery", Async, c::get_gallery},
    {"send_native_notification", Async, c::send_native_notification},
    {"get_optional_mods", Async, c::get_optional_mods},
    {"is_game_running", Async, c::is_game_running},
    {"stop_game", Async, c::stop_game},
    {"launch_game", Async, c::launch_game},
    {"install_update", Async, c::install_update},
}};
}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const CommandSpec> command_table() { return kCommands; }

// Compares names exactly, case included, row by row; 39 short rows need no index. The pointer
// leads into the constant table, so callers may keep it and must not free it. An unknown name
// gives nullptr, which the caller has to check before using the spec.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : kCommands)
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace bm
