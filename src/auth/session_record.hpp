#pragma once
// The player's game session and profile as the launcher web API reports it.
// The front end hands the record back unchanged as `launch_game`'s `session`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

struct McSessionResponse {
  bool allowed = false;
  std::optional<int64_t> userId;
  std::optional<std::string> emailMasked;
  std::optional<bool> needsNickname;
  std::optional<std::string> nickname;
  std::optional<std::string> uuid;
  std::optional<std::string> tier;
  std::optional<std::string> skinUrl;
  std::optional<std::string> skinModel;
  std::optional<std::string> capeUrl;
  std::optional<uint64_t> playtimeSeconds;
  std::optional<int64_t> lastSeenAt;
  std::optional<uint32_t> joins;
  std::optional<json::Json> stats;  // never holds null; keys sorted by the value type
  std::optional<std::string> mapUrl;
  std::optional<std::string> yggdrasilUrl;
  std::optional<std::string> yggdrasilAccessToken;
  std::optional<std::string> yggdrasilClientToken;
  std::optional<std::string> serverHost;
  std::optional<uint16_t> serverPort;
  std::optional<std::string> serverName;
  std::optional<std::string> error;

  bool operator==(const McSessionResponse&) const = default;
};

// Reads an API answer body: exactly one object (or the array form), nothing
// but JSON white space around it, at most 127 levels of nesting.
Result<McSessionResponse> parse_mc_session_response(std::string_view body);

// Reads an already parsed value, e.g. the `session` argument of `launch_game`.
Result<McSessionResponse> mc_session_from_value(const json::Json& v);

// All 22 keys in declared order, absent values as null.
json::Ordered mc_session_to_value(const McSessionResponse& s);
// The compact text of mc_session_to_value.
std::string mc_session_to_json(const McSessionResponse& s);

}  // namespace bm::auth
