#pragma once
// The managed Discord record: one connection to the local Discord client and the
// start time of the current activity, behind one mutex. Every failure is
// silent: Discord not running or refusing changes nothing the player sees.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/thread/guarded.hpp"
#include "discord_presence/ipc_client.hpp"

namespace bm {

struct PresenceSession {
  // Filled only after a handshake and a first activity on it both succeeded.
  std::optional<DiscordPipe> connection;
  // Unix seconds of the first active update since start-up or the last clear.
  std::optional<uint64_t> started_at;
};

// Held for a whole update, pipe I/O included; the pipe's wait bounds how long a
// second update or the exit callback waits for it. A pipe still held when the
// manager goes is closed without a word.
struct DiscordPresenceManager {
  Guarded<PresenceSession> session;
};

struct PresenceUpdate {
  bool active = false;
  std::optional<std::string> nickname;
  std::optional<uint32_t> players_online;
  std::optional<uint32_t> players_max;
};

// Where Discord is looked for, what the activity links to, and the clock.
struct PresenceEnvironment {
  std::string web_address;  // the built-in server web address
  DiscordIpcOptions ipc;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// The real environment's socket folders.
PresenceEnvironment presence_environment(std::string web_address);

// Sets or clears the activity; never reports an error. A poisoned lock makes it
// do nothing.
void update_presence(DiscordPresenceManager& manager, const PresenceEnvironment& env, const PresenceUpdate& update);

// The blocking work of `sync_discord_presence`.
void sync_discord_presence_task(DiscordPresenceManager& manager, const PresenceEnvironment& env, PresenceUpdate update);

// The exit callback: clears the activity and closes the connection.
void clear_presence_on_exit(DiscordPresenceManager& manager);

}  // namespace bm
