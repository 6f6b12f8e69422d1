#pragma once
// The bodies of the commands, one file per feature: each reads its arguments,
// copies what it needs from the managed records, runs its work and writes back.
// The work itself lives in the subsystem that owns the subject (src/minecraft,
// src/auth, ...). The README's layout section gives the template of a body.
#include "app/dispatcher.hpp"

namespace bm::commands {

// The answer of a command that answers nothing.
inline const json::Ordered kNull = nullptr;

#define BM_COMMAND(name) CommandResult name(App& app, const Args& args)

// settings_commands.cpp
BM_COMMAND(get_launcher_state);
BM_COMMAND(save_settings);
// desktop_commands.cpp
BM_COMMAND(show_main_window);
BM_COMMAND(update_tray_status);
BM_COMMAND(open_game_dir);
BM_COMMAND(open_screenshots_dir);
BM_COMMAND(open_crash_reports_dir);
BM_COMMAND(open_external_url);
BM_COMMAND(send_native_notification);
// crash_commands.cpp
BM_COMMAND(get_crash_tail);
BM_COMMAND(open_latest_log);
// game_commands.cpp
BM_COMMAND(get_optional_mods);
BM_COMMAND(is_game_running);
BM_COMMAND(stop_game);
BM_COMMAND(launch_game);
// game_folder_commands.cpp
BM_COMMAND(get_visual_packs_state);
BM_COMMAND(apply_graphics_preset);
BM_COMMAND(apply_visual_pack);
BM_COMMAND(repair_client);
// account_commands.cpp
BM_COMMAND(logout_brindlemoor);
BM_COMMAND(login_brindlemoor);
BM_COMMAND(refresh_mc_session);
// The stored session renewed and read now (refresh_mc_session's own work,
// which takes the early answer first when there is one).
CommandResult fresh_mc_session(App& app);
BM_COMMAND(set_mc_nickname);
// screenshot_commands.cpp
BM_COMMAND(list_local_screenshots);
BM_COMMAND(read_local_screenshot);
BM_COMMAND(upload_screenshot);
BM_COMMAND(delete_gallery_screenshot);
BM_COMMAND(get_gallery);
// cabinet_commands.cpp
BM_COMMAND(open_player_cabinet);
// cloud_backup_commands.cpp
BM_COMMAND(get_cloud_backup_meta);
BM_COMMAND(backup_cloud_profile);
BM_COMMAND(restore_cloud_profile);
// skin_commands.cpp
BM_COMMAND(upload_skin);
BM_COMMAND(delete_skin);
BM_COMMAND(import_skin_by_username);
// status_commands.cpp
BM_COMMAND(get_server_status);
// discord_commands.cpp
BM_COMMAND(sync_discord_presence);
// update_commands.cpp
BM_COMMAND(check_update);
BM_COMMAND(install_update);

#undef BM_COMMAND

// The answer of a command whose body has not landed in this build yet.
CommandResult not_available_yet(std::string_view command);

}  // namespace bm::commands
