// The optional mods, the game process and the launch.
#include "app/commands/commands.hpp"
#include "app/commands/host_callbacks.hpp"
#include "app/state_access.hpp"
#include "auth/session_record.hpp"
#include "minecraft/game_process.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/modpack.hpp"

namespace bm::commands {

CommandResult get_optional_mods(App& app, const Args&) {
  std::string auth_url;
  BM_TRY_ASSIGN(auth_url, copy_auth_url(app));
  std::vector<minecraft::OptionalModEntry> mods;
  BM_TRY_ASSIGN(mods, minecraft::fetch_optional_mods(auth_url));
  return minecraft::optional_mods_to_json(mods);
}

CommandResult is_game_running(App& app, const Args&) {
  std::filesystem::path game_dir;
  BM_TRY_ASSIGN(game_dir, copy_game_folder(app));
  return minecraft::game_status_to_json(minecraft::is_game_process_running(game_dir));
}

CommandResult stop_game(App& app, const Args&) {
  std::filesystem::path game_dir;
  BM_TRY_ASSIGN(game_dir, copy_game_folder(app));
  bool stopped;
  BM_TRY_ASSIGN(stopped, minecraft::kill_game_process(game_dir));
  return json::Ordered(stopped);
}

namespace {

// The values fill LaunchPlayer by position, so their order must follow the one it expects; a new
// field there has to be matched here.
minecraft::LaunchPlayer launch_player(const auth::McSessionResponse& s) {
  return {s.nickname, s.uuid, s.yggdrasilAccessToken, s.yggdrasilUrl, s.serverHost, s.serverPort, s.serverName};
}

}  // namespace

CommandResult launch_game(App& app, const Args& args) {
  auth::McSessionResponse session;
  BM_TRY_ASSIGN(session, args.record("session", auth::mc_session_from_value));
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, copy_settings(app));
  BM_TRY(minecraft::run_launch(host_game_sink(app.host), app.endpoints, settings, launch_player(session),
                               app.launch_preparing, {}, [&app] { return copy_settings(app); }));
  return kNull;
}

}  // namespace bm::commands
