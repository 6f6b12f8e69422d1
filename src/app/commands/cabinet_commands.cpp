// The player's web cabinet in the browser.
#include "app/commands/authorised.hpp"
#include "app/commands/commands.hpp"
#include "auth/cabinet.hpp"

namespace bm::commands {

// Whatever keeps the personal link from the player (signed out, expired,
// refused, not a web address) sends them to the plain cabinet page; only a
// failure to open reaches the page.
CommandResult open_player_cabinet(App& app, const Args&) {
  auto target = run_authorised(app, [](auth::WorkCopy& work, const auth::TokenHome& home) -> Result<std::string> {
    std::string fallback = auth::cabinet_page(work.settings.mcAuthUrl);
    return auth::cabinet_target(auth::open_player_cabinet_task(work, home), std::move(fallback));
  });
  if (!target) return fail(std::move(target.error()));
  BM_TRY(auth::open_cabinet_target(*target, [&app](const std::string& uri) { return app.host.open_uri(uri); }));
  return kNull;
}

}  // namespace bm::commands
