#include "discord_presence/presence_manager.hpp"

#include "discord_presence/presence_activity.hpp"

namespace bm {

namespace {

uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? static_cast<uint64_t>(s) : 0;
}

void clear(PresenceSession& session) {
  session.started_at.reset();
  std::optional<DiscordPipe> pipe = std::exchange(session.connection, std::nullopt);
  if (pipe) (void)discord_set_activity(*pipe, std::nullopt);
  // the pipe closes as it leaves
}

void show(PresenceSession& session, const PresenceEnvironment& env, const PresenceUpdate& update) {
  // Set before reaching Discord, so the shown time counts from the first
  // active update even when Discord is started later.
  if (!session.started_at) session.started_at = unix_seconds(env.now());
  json::Json activity = presence_activity(
      env.web_address, presence_state_line(update.nickname, update.players_online, update.players_max),
      *session.started_at);

  if (session.connection) {
    // A pipe whose reply stream was cut can't be read right again: start afresh.
    if (session.connection->in_sync() && discord_set_activity(*session.connection, activity)) return;
    session.connection.reset();  // one reconnect per update
  }
  auto pipe = connect_discord_ipc(env.ipc);
  if (!pipe) return;
  if (discord_set_activity(*pipe, activity)) session.connection = std::move(*pipe);
}

}  // namespace

PresenceEnvironment presence_environment(std::string web_address) {
  PresenceEnvironment env;
  env.web_address = std::move(web_address);
  env.ipc.folders = discord_socket_folders_from_environment();
  return env;
}

void update_presence(DiscordPresenceManager& manager, const PresenceEnvironment& env, const PresenceUpdate& update) {
  auto session = manager.session.lock();
  if (!session) return;
  if (update.active) show(**session, env, update);
  else clear(**session);
}

void sync_discord_presence_task(DiscordPresenceManager& manager, const PresenceEnvironment& env,
                                PresenceUpdate update) {
  update_presence(manager, env, update);
}

void clear_presence_on_exit(DiscordPresenceManager& manager) {
  try {
    auto session = manager.session.lock();
    if (session) clear(**session);
  } catch (...) {
    // Exit goes on whatever Discord did.
  }
}

}  // namespace bm
