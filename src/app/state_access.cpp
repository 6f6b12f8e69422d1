#include "app/state_access.hpp"

#include "common/io/game_folder.hpp"
#include "state/state_file.hpp"

namespace bm {

namespace {
// The guard lives until the return value is built, so read must answer by value; a reference into
// the state would outlive the lock.
template <class F>
auto with_state(App& app, F&& read) -> Result<decltype(read(std::declval<PersistedState&>()))> {
  auto state = app.state.lock();
  if (!state) return fail(kStateLockPoisoned);
  return read(**state);
}
}  // namespace

Result<LauncherSettings> copy_settings(App& app) {
  return with_state(app, [](PersistedState& s) { return clone_launcher_settings(s.settings); });
}

Result<std::string> copy_game_dir(App& app) {
  return with_state(app, [](PersistedState& s) { return s.settings.gameDir; });
}

Result<std::filesystem::path> copy_game_folder(App& app) {
  std::string dir;
  BM_TRY_ASSIGN(dir, copy_game_dir(app));
  return usable_game_folder(dir);
}

Result<std::string> copy_auth_url(App& app) {
  return with_state(app, [](PersistedState& s) { return s.settings.mcAuthUrl; });
}

Status store_settings(App& app, const LauncherSettings& settings) {
  auto state = app.state.lock();
  if (!state) return fail(kStateLockPoisoned);
  (*state)->settings = settings;
  // Saving under the lock keeps the file writes in the same order as the memory updates.
  return save_persisted_state(**state, app.state_file);
}

}  // namespace bm
