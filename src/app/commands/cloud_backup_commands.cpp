// The cloud backup of the game options and waypoints.
#include "app/commands/authorised.hpp"
#include "app/commands/commands.hpp"
#include "auth/cloud_backup.hpp"
#include "common/io/game_folder.hpp"

namespace bm::commands {

CommandResult get_cloud_backup_meta(App& app, const Args&) {
  auto meta = run_authorised(app, auth::get_cloud_backup_meta_task);
  if (!meta) return fail(std::move(meta.error()));
  return json::Ordered(*meta);
}

namespace {

// A cloud task that works in the game folder of the work's settings.
template <class Task>
auto in_game_folder(Task task) {
  return [task](auth::WorkCopy& work, const auth::TokenHome& home) -> decltype(task(work, home, {})) {
    std::filesystem::path game_dir;
    BM_TRY_ASSIGN(game_dir, usable_game_folder(work.settings.gameDir));
    return task(work, home, game_dir);
  };
}

}  // namespace

CommandResult backup_cloud_profile(App& app, const Args&) {
  auto saved = run_authorised(app, in_game_folder(auth::backup_cloud_profile_task));
  if (!saved) return fail(std::move(saved.error()));
  return json::Ordered(*saved);
}

CommandResult restore_cloud_profile(App& app, const Args&) {
  auto restored = run_authorised(app, in_game_folder(auth::restore_cloud_profile_task));
  if (!restored) return fail(std::move(restored.error()));
  return auth::cloud_restore_result_to_json(*restored);
}

}  // namespace bm::commands
