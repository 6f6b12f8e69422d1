// The skin commands: the service's JSON answer passed on, or one error text.
#include "app/commands/authorised.hpp"
#include "app/commands/commands.hpp"
#include "auth/skin_calls.hpp"

namespace bm::commands {

namespace {

// Shared ending of the skin commands: an error keeps its text, and a value is moved into the
// ordered JSON type.
CommandResult answer(Result<json::Json> value) {
  if (!value) return fail(value.error());
  return json::Ordered(std::move(*value));
}

}  // namespace

CommandResult upload_skin(App& app, const Args& args) {
  std::string png_base64, model;
  BM_TRY_ASSIGN(png_base64, args.string("pngBase64"));
  BM_TRY_ASSIGN(model, args.string("model"));
  // Both arguments are read before the account copy is made, and the captured references stay
  // valid because the work runs inside this call.
  return answer(run_authorised(app, [&](auth::WorkCopy& work, const auth::TokenHome& home) {
    return auth::upload_skin_task(work, home, png_base64, model);
  }));
}

// The task already takes just the work copy and the token home, so it is passed directly without a
// lambda.
CommandResult delete_skin(App& app, const Args&) { return answer(run_authorised(app, auth::delete_skin_task)); }

CommandResult import_skin_by_username(App& app, const Args& args) {
  std::string username;
  BM_TRY_ASSIGN(username, args.string("username"));
  return answer(run_authorised(app, [&](auth::WorkCopy& work, const auth::TokenHome& home) {
    return auth::import_skin_by_username_task(work, home, username);
  }));
}

}  // namespace bm::commands
