// Self-update: check_update and install_update.
#include <filesystem>

#include "app/commands/commands.hpp"
#include "build_config.hpp"
#include "common/events.hpp"
#include "updater/check_and_install.hpp"
#include "updater/restart.hpp"

namespace bm::commands {

namespace {

// Both commands take the feed and the key from here, so an update is installed from the same
// source it was checked against.
updater::UpdaterSettings updater_settings(const App& app) {
  return {{app.endpoints.releaseFeedUrl}, app.endpoints.releasePubkey};
}

}  // namespace

CommandResult check_update(App& app, const Args&) {
  auto answer = updater::check_update(updater_settings(app), build::app_version);
  if (!answer) return fail(answer.error());
  return updater::check_result_json(*answer);
}

// On success the new executable runs and this process ends: no answer reaches the page.
CommandResult install_update(App& app, const Args&) {
  auto on_piece = [&app](const updater::DownloadProgress& p) {
    app.host.emit(events::kUpdateProgress, updater::progress_json(p));
  };
  auto restart = [](const std::filesystem::path& executable) {
    return updater::start_detached(executable, updater::running_arguments());
  };
  BM_TRY(updater::install_update(updater_settings(app), build::app_version, updater::running_executable(), on_piece,
                                 restart, &app.install_gate));
  app.host.exit(0);
  return kNull;
}

}  // namespace bm::commands
