#pragma once
// The client side of Discord's local IPC: finding the socket, the handshake that
// names the launcher's application, and SET_ACTIVITY. It keeps no state: the
// pipe it hands out belongs to the presence manager.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "discord_presence/ipc_pipe.hpp"

namespace bm {

// The launcher's application registered with Discord.
inline constexpr const char* kDiscordApplicationId = "1186413390294417408";

// How long a reply (or a frame write) may take before the attempt counts as failed.
inline constexpr std::chrono::milliseconds kDiscordIpcWait{2000};

inline constexpr int kDiscordPipeCount = 10;  // discord-ipc-0 .. discord-ipc-9

inline constexpr const char* kDiscordPipeNotFound = "Discord IPC pipe not found";
inline constexpr const char* kDiscordHandshakeRejected = "Discord handshake rejected";

struct DiscordIpcOptions {
  std::vector<std::filesystem::path> folders;  // searched for each pipe number, in order
  std::chrono::milliseconds wait = kDiscordIpcWait;
};

// The folders Discord puts its sockets in, from the environment variables that
// `getenv` answers (nullptr for an unset one): the runtime folder with its
// Flatpak and Snap subfolders, then the temporary folders, then /tmp.
std::vector<std::filesystem::path> discord_socket_folders(const std::function<const char*(const char*)>& getenv);
std::vector<std::filesystem::path> discord_socket_folders_from_environment();

// "bm-mc-" and the nanoseconds since the Unix epoch; 0 before the epoch.
std::string discord_nonce(std::chrono::system_clock::time_point now);

json::Json discord_handshake_payload();
json::Json discord_set_activity_payload(const std::optional<json::Json>& activity, uint32_t pid,
                                        std::chrono::system_clock::time_point now);

// Pipes 0 to 9 in order; the first that opens is handshaken and is the only one
// tried. A failed handshake closes it.
Result<DiscordPipe> connect_discord_ipc(const DiscordIpcOptions& options);

// Sets the activity, or clears it when none is given, and drops one reply.
// Only a failed write is an error.
Status discord_set_activity(DiscordPipe& pipe, const std::optional<json::Json>& activity);

}  // namespace bm
