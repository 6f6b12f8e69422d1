// sync_discord_presence: the Discord activity while playing.
#include "lib/commands/commands.hpp"

namespace bm::commands {

CommandResult sync_discord_presence(App&, const Args& args) {
  BM_TRY(args.boolean("active"));
  BM_TRY(args.opt_string("nickname"));
  BM_TRY(args.opt_u32("playersOnline"));
  BM_TRY(args.opt_u32("playersMax"));
  return not_available_yet("sync_discord_presence");
}

}  // namespace bm::commands
