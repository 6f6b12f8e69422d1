// The crash card: the diagnosis of what the game left behind, and its log.
#include "app/commands/commands.hpp"
#include "app/commands/host_callbacks.hpp"
#include "app/state_access.hpp"
#include "common/io/game_folder.hpp"
#include "minecraft/crash_diagnosis.hpp"

namespace bm::commands {

CommandResult get_crash_tail(App& app, const Args&) {
  LauncherSettings settings;
  BM_TRY_ASSIGN(settings, copy_settings(app));
  std::filesystem::path game_dir;
  BM_TRY_ASSIGN(game_dir, usable_game_folder(settings.gameDir));
  return minecraft::crash_tail_to_json(minecraft::diagnose_crash(game_dir, settings.ramMb));
}

CommandResult open_latest_log(App& app, const Args&) {
  std::filesystem::path game_dir;
  BM_TRY_ASSIGN(game_dir, copy_game_folder(app));
  BM_TRY(minecraft::open_latest_log(host_uri_opener(app.host), game_dir));
  return kNull;
}

}  // namespace bm::commands
