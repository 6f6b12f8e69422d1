#pragma once
// The managed Discord record: one connection to the local Discord client and the
// start time of the current activity, behind one mutex.
#include <mutex>

namespace bm {

struct DiscordPresenceManager {
  std::mutex mutex;
};

// The exit callback: clears the activity and closes the connection.
void clear_presence_on_exit(DiscordPresenceManager& manager);

}  // namespace bm
