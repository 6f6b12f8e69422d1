// Window, tray, folders, links and notifications.
#include <filesystem>

#include "app/commands/commands.hpp"
#include "app/desktop.hpp"
#include "app/state_access.hpp"
#include "app/tray.hpp"

namespace bm::commands {

CommandResult show_main_window(App& app, const Args&) {
  // The bm:: prefix names the desktop helper rather than this command, which has the same name.
  bm::show_main_window(app.host);
  return kNull;
}

CommandResult update_tray_status(App& app, const Args& args) {
  // The tray is touched only after all five arguments are read, so one bad argument leaves it as
  // it was.
  TrayStatus s;
  BM_TRY_ASSIGN(s.online, args.opt_u32("online"));
  BM_TRY_ASSIGN(s.max_players, args.opt_u32("maxPlayers"));
  BM_TRY_ASSIGN(s.latency_ms, args.opt_u64("latencyMs"));
  BM_TRY_ASSIGN(s.server_online, args.boolean("serverOnline"));
  BM_TRY_ASSIGN(s.game_running, args.boolean("gameRunning"));
  BM_TRY(bm::update_tray_status(app, s));
  return kNull;
}

CommandResult open_game_dir(App& app, const Args&) {
  std::filesystem::path dir;
  BM_TRY_ASSIGN(dir, copy_game_folder(app));
  BM_TRY(open_folder(app.host, dir, true, kOpenGameDirFailed));
  return kNull;
}

CommandResult open_screenshots_dir(App& app, const Args&) {
  std::filesystem::path dir;
  BM_TRY_ASSIGN(dir, copy_game_folder(app));
  BM_TRY(open_folder(app.host, dir / "screenshots", true, kOpenScreenshotsFailed));
  return kNull;
}

CommandResult open_crash_reports_dir(App& app, const Args&) {
  std::filesystem::path dir;
  BM_TRY_ASSIGN(dir, copy_game_folder(app));
  BM_TRY(open_folder(app.host, crash_reports_choice(dir), false, kOpenCrashReportsFailed));
  return kNull;
}

CommandResult open_external_url(App& app, const Args& args) {
  std::string url;
  BM_TRY_ASSIGN(url, args.string("url"));
  BM_TRY(bm::open_external_url(app.host, url));
  return kNull;
}

CommandResult send_native_notification(App& app, const Args& args) {
  std::string title, body;
  BM_TRY_ASSIGN(title, args.string("title"));
  BM_TRY_ASSIGN(body, args.string("body"));
  // The desktop's answer is not the page's concern: nothing is reported.
  (void)notify_cut(app.host, title, body);
  return kNull;
}

}  // namespace bm::commands
