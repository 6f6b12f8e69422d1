// The game's screenshots and the server's gallery.
#include <filesystem>

#include "app/commands/authorised.hpp"
#include "app/commands/commands.hpp"
#include "app/state_access.hpp"
#include "auth/gallery.hpp"
#include "auth/screenshots.hpp"

namespace bm::commands {

namespace fs = std::filesystem;

namespace {

Result<fs::path> screenshots_folder(App& app) {
  fs::path dir;
  BM_TRY_ASSIGN(dir, copy_game_folder(app));
  return dir / "screenshots";
}

// Turns a task's result into a command's answer: an error keeps its text, and a value is moved
// into the ordered JSON type that answers use.
CommandResult pass_through(Result<json::Json> value) {
  if (!value) return fail(value.error());
  return json::Ordered(std::move(*value));
}

}  // namespace

CommandResult list_local_screenshots(App& app, const Args&) {
  fs::path folder;
  BM_TRY_ASSIGN(folder, screenshots_folder(app));
  auto shots = auth::list_local_screenshots_task(folder);
  if (!shots) return fail(shots.error());
  return auth::local_screenshots_to_value(*shots);
}

CommandResult read_local_screenshot(App& app, const Args& args) {
  std::string filename;
  BM_TRY_ASSIGN(filename, args.string("filename"));
  // Checked before the lock: a bad name opens nothing.
  if (!auth::is_plain_screenshot_name(filename)) return fail(auth::kBadFileName);
  fs::path folder;
  BM_TRY_ASSIGN(folder, screenshots_folder(app));
  // The join relies on the name check above: with an absolute right-hand side, the path operator /
  // discards the folder on its left.
  auto url = auth::read_local_screenshot_task(folder / filename, filename);
  if (!url) return fail(url.error());
  return json::Ordered(std::move(*url));
}

CommandResult get_gallery(App& app, const Args&) {
  std::string base;
  BM_TRY_ASSIGN(base, copy_auth_url(app));
  // Reading the gallery needs only the service's address, so it skips run_authorised and leaves
  // the tokens alone.
  return pass_through(auth::get_gallery_task(base));
}

CommandResult upload_screenshot(App& app, const Args& args) {
  std::string image, caption;
  bool publish = false;
  BM_TRY_ASSIGN(image, args.string("imageBase64"));
  BM_TRY_ASSIGN(caption, args.string("caption"));
  BM_TRY_ASSIGN(publish, args.boolean("publishToGallery"));
  // The image may be large, so the lambda refers to it instead of copying it. The references hold
  // because run_authorised calls the work before it returns.
  return pass_through(run_authorised(app, [&](auth::WorkCopy& work, const auth::TokenHome& home) {
    return auth::upload_screenshot_task(work, home, image, caption, publish);
  }));
}

CommandResult delete_gallery_screenshot(App& app, const Args& args) {
  std::string id;
  BM_TRY_ASSIGN(id, args.string("id"));
  // run_authorised writes the work's copy back before pass_through sees the result, so an error
  // from the delete task does not prevent the write-back.
  return pass_through(run_authorised(app, [&](auth::WorkCopy& work, const auth::TokenHome& home) {
    return auth::delete_gallery_screenshot_task(work, home, id);
  }));
}

}  // namespace bm::commands
