// Account and web-service commands.
#include "app/commands/authorised.hpp"
#include "app/commands/commands.hpp"
#include "auth/api_call.hpp"
#include "auth/session_calls.hpp"
#include "auth/signin.hpp"
#include "auth/tokens.hpp"
#include "state/state_file.hpp"

namespace bm::commands {

CommandResult logout_brindlemoor(App& app, const Args&) {
  drop_early(app.early_session);  // the signed-out account's
  BM_TRY(auth::logout(app.state, app.state_file));
  return kNull;
}

CommandResult login_brindlemoor(App& app, const Args&) {
  std::string theme;
  {
    // This inner scope drops the lock before the browser sign-in starts, so other commands can
    // still reach the state while the player signs in.
    auto state = app.state.lock();
    if (!state) return fail(kStateLockPoisoned);
    theme = (*state)->settings.theme;
  }
  auth::SignInConfig config;
  config.console_base = app.endpoints.authConsoleBase;
  config.token_base = app.endpoints.tokenBase;
  config.open_browser = [&app](const std::string& uri) { return app.host.open_uri(uri); };
  auto tokens = auth::login_with_pkce(theme, config);
  if (!tokens) return fail(tokens.error());

  std::string mc_auth_url;
  {
    // The state is locked afresh after the sign-in, so mcAuthUrl is the value current now. The
    // tokens enter memory before the save, and a failed save returns its error without taking them
    // out again.
    auto state = app.state.lock();
    if (!state) return fail(kStateLockPoisoned);
    (*state)->tokens = *tokens;
    BM_TRY(save_persisted_state(**state, app.state_file));
    mc_auth_url = (*state)->settings.mcAuthUrl;
  }
  const std::string access = tokens->accessToken.value_or("");
  // The tokens are already stored here, so a failed session fetch answers an error but does not
  // undo the sign-in.
  auto session = auth::fetch_session_task(mc_auth_url, access);
  if (!session) return fail(session.error());
  return auth::mc_session_to_value(session->record);
}

CommandResult fresh_mc_session(App& app) {
  auto outcome = run_authorised(app, auth::fetch_mc_session_with_retry);
  if (!outcome) return fail(outcome.error());
  if (outcome->status == 401) return fail(auth::kSessionExpired);
  return auth::mc_session_to_value(outcome->record);
}

CommandResult refresh_mc_session(App& app, const Args&) {
  if (auto early = take_early(app.early_session)) return std::move(*early);
  return fresh_mc_session(app);
}

CommandResult set_mc_nickname(App& app, const Args& args) {
  std::string nickname;
  BM_TRY_ASSIGN(nickname, args.string("nickname"));
  auto record = run_authorised(app, [&](auth::WorkCopy& work, const auth::TokenHome& home) {
    return auth::set_mc_nickname_task(work, home, nickname);
  });
  if (!record) return fail(record.error());
  return auth::mc_session_to_value(*record);
}

}  // namespace bm::commands
