/*
 * Gives commands copies of single settings, so that they can work without holding the state lock,
 * and writes changed settings back.
 */
#include "app/state_access.hpp"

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
