#include "discord_presence/ipc_client.hpp"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "common/text/text.hpp"
#include "discord_presence/ipc_frame.hpp"

namespace bm {

namespace fs = std::filesystem;

std::vector<fs::path> discord_socket_folders(const std::function<const char*(const char*)>& getenv) {
  std::vector<fs::path> out;
  // Drops empty and repeated folders while keeping the order, so no folder is tried twice for one
  // pipe number: with only TMPDIR=/tmp set, the list is just /tmp.
  auto add = [&](fs::path p) {
    if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
  };
  auto var = [&](const char* name) -> fs::path {
    const char* v = getenv(name);
    return v && *v ? fs::path(v) : fs::path();
  };
  fs::path runtime = var("XDG_RUNTIME_DIR");
  if (!runtime.empty()) {
    add(runtime);
    add(runtime / "app" / "com.discordapp.Discord");
    add(runtime / "snap.discord");
  }
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) add(var(name));
  add("/tmp");
  return out;
}

std::vector<fs::path> discord_socket_folders_from_environment() {
  return discord_socket_folders([](const char* name) { return std::getenv(name); });
}

std::string discord_nonce(std::chrono::system_clock::time_point now) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  return "bm-mc-" + std::to_string(ns > 0 ? static_cast<uint64_t>(ns) : 0);
}

json::Json discord_handshake_payload() { return {{"client_id", kDiscordApplicationId}, {"v", 1}}; }

json::Json discord_set_activity_payload(const std::optional<json::Json>& activity, uint32_t pid,
                                        std::chrono::system_clock::time_point now) {
  json::Json args = {{"pid", pid}};
  // With no activity the key is left out altogether, not sent as null; this is the form that
  // clears it.
  if (activity) args["activity"] = *activity;
  return {{"args", std::move(args)}, {"cmd", "SET_ACTIVITY"}, {"nonce", discord_nonce(now)}};
}

Result<DiscordPipe> connect_discord_ipc(const DiscordIpcOptions& options) {
  // The number is the outer loop: discord-ipc-0 is looked for in every folder before discord-ipc-1
  // in any.
  for (int n = 0; n < kDiscordPipeCount; ++n) {
    for (const auto& folder : options.folders) {
      auto pipe = open_discord_socket(folder / fmt("discord-ipc-{}", n), options.wait);
      if (!pipe) continue;
      // A failure from here on leaves the function instead of trying the next socket, and `pipe`
      // closes its descriptor on the way out.
      BM_TRY(discord_write_frame(*pipe, kDiscordOpHandshake, discord_handshake_payload()));
      auto reply = discord_read_frame(*pipe);
      if (!reply) return fail(reply.error());
      // Any payload passes, an error object included: only the opcode counts.
      if (reply->opcode != kDiscordOpFrame) return fail(kDiscordHandshakeRejected);
      return std::move(*pipe);
    }
  }
  return fail(kDiscordPipeNotFound);
}

Status discord_set_activity(DiscordPipe& pipe, const std::optional<json::Json>& activity) {
  auto payload = discord_set_activity_payload(activity, static_cast<uint32_t>(::getpid()),
                                              std::chrono::system_clock::now());
  BM_TRY(discord_write_frame(pipe, kDiscordOpFrame, payload));
  (void)discord_read_frame(pipe);  // the reply is not matched against the nonce
  // Reached even when the read failed. A reply cut short shows only in pipe.in_sync(), which the
  // presence manager checks before it uses the pipe again.
  return {};
}

}  // namespace bm
