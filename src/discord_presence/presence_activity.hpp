#pragma once
// The activity shown in the player's Discord profile while the game runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"

namespace bm {

inline constexpr const char* kPresenceServerName = "Brindlemoor Clockthorne #1";

// "Онлайн 12/100 · Nick", "Онлайн 12/100", "Игрок: Nick" or the fallback line.
// A limit of 0, or only one of the two counts, counts as no counts.
std::string presence_state_line(const std::optional<std::string>& nickname, std::optional<uint32_t> players_online,
                                std::optional<uint32_t> players_max);

// `web_address` is the built-in server web address (scheme and host, no slash).
json::Json presence_activity(std::string_view web_address, const std::string& state_line, uint64_t started_at);

}  // namespace bm
