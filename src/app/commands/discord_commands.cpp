// sync_discord_presence: the Discord activity while playing.
#include "app/commands/commands.hpp"
#include "discord_presence/presence_manager.hpp"

namespace bm::commands {

CommandResult sync_discord_presence(App& app, const Args& args) {
  PresenceUpdate update;
  BM_TRY_ASSIGN(update.active, args.boolean("active"));
  BM_TRY_ASSIGN(update.nickname, args.opt_string("nickname"));
  BM_TRY_ASSIGN(update.players_online, args.opt_u32("playersOnline"));
  BM_TRY_ASSIGN(update.players_max, args.opt_u32("playersMax"));
  // The activity always links to the built-in server address, not the mcAuthUrl setting.
  PresenceEnvironment env = presence_environment(app.endpoints.web_address());
  sync_discord_presence_task(app.discord, env, std::move(update));
  return kNull;
}

}  // namespace bm::commands
