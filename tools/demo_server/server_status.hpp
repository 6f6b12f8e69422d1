#pragma once
// The launcher API's "/api/launcher/status" of the demo: a busy evening on the
// server, with the players, the leaderboard, warps, world events and the last
// 24 hours, timed from `now_ms`.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace bm::demo {

// `ping_port`: where the server-list ping is answered; `skin_url`: a skin for every player.
nlohmann::json server_status(int64_t now_ms, int ping_port, const std::string& skin_url);

}  // namespace bm::demo
