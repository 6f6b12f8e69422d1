// Account and web-service commands.
#include "lib/commands/commands.hpp"

namespace bm::commands {

// App and Args stay unnamed because neither is used: the answer is whatever not_available_yet
// makes of the command name, and no login state is touched.
CommandResult logout_brindlemoor(App&, const Args&) { return not_available_yet("logout_brindlemoor"); }
CommandResult open_player_cabinet(App&, const Args&) { return not_available_yet("open_player_cabinet"); }
CommandResult login_brindlemoor(App&, const Args&) { return not_available_yet("login_brindlemoor"); }
CommandResult refresh_mc_session(App&, const Args&) { return not_available_yet("refresh_mc_session"); }

CommandResult set_mc_nickname(App&, const Args& args) {
  // The argument is read before the fixed answer, so a failure to read it is what the caller gets
  // back. The value itself is dropped.
  BM_TRY(args.string("nickname"));
  return not_available_yet("set_mc_nickname");
}

CommandResult upload_skin(App&, const Args& args) {
  // Read in this order, so when both arguments fail the caller hears about pngBase64.
  BM_TRY(args.string("pngBase64"));
  BM_TRY(args.string("model"));
  return not_available_yet("upload_skin");
}

CommandResult delete_skin(App&, const Args&) { return not_available_yet("delete_skin"); }

CommandResult import_skin_by_username(App&, const Args& args) {
  BM_TRY(args.string("username"));
  return not_available_yet("import_skin_by_username");
}

CommandResult get_cloud_backup_meta(App&, const Args&) { return not_available_yet("get_cloud_backup_meta"); }
CommandResult backup_cloud_profile(App&, const Args&) { return not_available_yet("backup_cloud_profile"); }
CommandResult restore_cloud_profile(App&, const Args&) { return not_available_yet("restore_cloud_profile"); }
CommandResult get_server_status(App&, const Args&) { return not_available_yet("get_server_status"); }
CommandResult list_local_screenshots(App&, const Args&) { return not_available_yet("list_local_screenshots"); }

CommandResult read_local_screenshot(App&, const Args& args) {
  // The name is only read as a string; no path is built from it and no file is opened.
  BM_TRY(args.string("filename"));
  return not_available_yet("read_local_screenshot");
}

CommandResult upload_screenshot(App&, const Args& args) {
  BM_TRY(args.string("imageBase64"));
  BM_TRY(args.string("caption"));
  // Read as a boolean, unlike the two strings before it, and last: if caption fails as well, the
  // caption error is the one returned.
  BM_TRY(args.boolean("publishToGallery"));
  return not_available_yet("upload_screenshot");
}

CommandResult delete_gallery_screenshot(App&, const Args& args) {
  // Only an id that reads as a string gets as far as the fixed answer; nothing is deleted either
  // way.
  BM_TRY(args.string("id"));
  return not_available_yet("delete_gallery_screenshot");
}

// Takes no arguments, so whatever is passed goes unread and can't cause an error here.
CommandResult get_gallery(App&, const Args&) { return not_available_yet("get_gallery"); }

}  // namespace bm::commands
