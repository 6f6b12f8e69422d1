// Window, tray, folders, links and notifications.
#include "lib/commands/commands.hpp"

namespace bm::commands {

CommandResult show_main_window(App&, const Args&) { return not_available_yet("show_main_window"); }

// The five arguments are read in this order, and the first one that does not parse ends the
// command with its own error. The not-available answer is reached only when all five pass, so a
// caller sees argument mistakes first.
CommandResult update_tray_status(App&, const Args& args) {
  BM_TRY(args.opt_u32("online"));
  BM_TRY(args.opt_u32("maxPlayers"));
  BM_TRY(args.opt_u64("latencyMs"));
  BM_TRY(args.boolean("serverOnline"));
  BM_TRY(args.boolean("gameRunning"));
  return not_available_yet("update_tray_status");
}

CommandResult open_game_dir(App&, const Args&) { return not_available_yet("open_game_dir"); }
CommandResult open_screenshots_dir(App&, const Args&) { return not_available_yet("open_screenshots_dir"); }
CommandResult open_crash_reports_dir(App&, const Args&) { return not_available_yet("open_crash_reports_dir"); }

CommandResult open_external_url(App&, const Args& args) {
  BM_TRY(args.string("url"));
  return not_available_yet("open_external_url");
}

CommandResult send_native_notification(App&, const Args& args) {
  // The title is read before the body, so when both are bad the error is about the title.
  BM_TRY(args.string("title"));
  BM_TRY(args.string("body"));
  return not_available_yet("send_native_notification");
}

}  // namespace bm::commands
