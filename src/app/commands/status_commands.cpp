// get_server_status: the live server status with the measured ping.
#include "app/commands/commands.hpp"
#include "app/state_access.hpp"
#include "auth/server_status.hpp"

namespace bm::commands {

CommandResult get_server_status(App& app, const Args&) {
  std::string mc_auth_url;
  BM_TRY_ASSIGN(mc_auth_url, copy_auth_url(app));
  auth::StatusOptions options;
  // The built-in web host, not the one of the current setting, when the answer names none.
  options.default_host = app.endpoints.webHost;
  auto status = auth::fetch_server_status(mc_auth_url, options);
  if (!status) return fail(status.error());
  return json::Ordered(*status);
}

}  // namespace bm::commands
