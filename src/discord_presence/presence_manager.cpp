#include "discord_presence/presence_manager.hpp"

namespace bm {

void clear_presence_on_exit(DiscordPresenceManager& manager) {
  std::lock_guard lock(manager.mutex);  // nothing is connected yet
}

}  // namespace bm
