#pragma once
// The player's web cabinet: the personal link the launcher API hands out for
// the signed-in player, and the plain cabinet page of the site when there is
// no usable link.
#include <functional>
#include <string>
#include <string_view>

#include "auth/api_call.hpp"
#include "auth/tokens.hpp"
#include "common/result.hpp"

namespace bm::auth {

inline constexpr const char* kCabinetOpenFailed = "Не удалось открыть личный кабинет: {}";

// "{base}/cabinet", the base being mcAuthUrl without its trailing "/".
std::string cabinet_page(std::string_view mc_auth_url);

// POST {base}/api/launcher/cabinet-link with the body "{}", 10 s. An answer's
// value is the link: its member "url" when that is a string (unchanged, empty
// included), else the cabinet page.
ApiReply fetch_cabinet_link(std::string_view mc_auth_url, const std::string& token);

// The link for the work's player under the retry rule of authorised calls, or
// the reason there is none.
Result<std::string> open_player_cabinet_task(WorkCopy& work, const TokenHome& home);

// What the browser is given: the link when it is a web address, the fallback
// page in every other case (the reason is dropped).
std::string cabinet_target(const Result<std::string>& link, std::string fallback);

// Hands the target to the desktop's opener. A target that is not a web
// address (a fallback from an odd mcAuthUrl) is refused like a failed open.
using UriOpener = std::function<Status(const std::string&)>;
Status open_cabinet_target(const std::string& target, const UriOpener& open);

}  // namespace bm::auth
