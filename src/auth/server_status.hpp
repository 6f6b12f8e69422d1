#pragma once
// The live server status: the launcher API's status object, completed with the
// latency that a server-list ping to the game server measures.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/server_ping.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

inline constexpr uint16_t kDefaultGamePort = 25565;

struct StatusOptions {
  std::string default_host;  // the built-in web host: where to ping when the answer names no host
  PingLimits ping{};
  uint64_t max_body = uint64_t{8} << 20;  // a status answer kept in memory
};

struct PingTarget {
  std::string host;
  uint16_t port = kDefaultGamePort;
};

// `host` when it is a string (even empty), else the default; `port` when it is a
// non-negative integer, its low 16 bits, else 25565.
PingTarget status_ping_target(const json::Json& status, std::string_view default_host);

// GET "{base}/api/launcher/status" without a token, whatever the HTTP status;
// an object whose `online` is true gets `latencyMs` from the ping or loses it,
// any other object loses it, any other JSON value is answered unchanged.
Result<json::Json> fetch_server_status(std::string_view mc_auth_url, const StatusOptions& options);

}  // namespace bm::auth
