#pragma once
// The session and nickname calls of the launcher web API, and the blocking
// task bodies of the commands that answer a game session.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session_record.hpp"
#include "auth/tokens.hpp"
#include "common/result.hpp"

namespace bm::auth {

// A session answer whose body read as a record, whatever its status.
struct SessionOutcome {
  uint16_t status = 0;
  McSessionResponse record;
};

// A nickname answer: the record of a 2xx, else the refusal text.
struct NicknameOutcome {
  uint16_t status = 0;
  std::optional<McSessionResponse> record;
  std::string refusal;
};

std::string nickname_failed_text();

// POST "{base}/api/launcher/session" with the bearer token, no body, 12 s.
Result<SessionOutcome> fetch_mc_session(std::string_view mc_auth_url, const std::string& token);

// POST "{base}/api/launcher/nickname" with {"nickname"}, 12 s.
Result<NicknameOutcome> set_nickname_remote(std::string_view mc_auth_url, const std::string& token,
                                            const std::string& nickname);

// The session call right after sign-in: the fresh token, no renewal, no retry.
Result<SessionOutcome> fetch_session_task(std::string_view mc_auth_url, const std::string& token);

// The session call under the retry rule; the work copy holds the token record
// as it stands afterwards.
Result<SessionOutcome> fetch_mc_session_with_retry(WorkCopy& work, const TokenHome& home);

// The nickname call under the retry rule: the updated record or one text.
Result<McSessionResponse> set_mc_nickname_task(WorkCopy& work, const TokenHome& home, const std::string& nickname);

}  // namespace bm::auth
