#pragma once
// Browser sign-in: OAuth 2 authorization code with PKCE (S256), a redirect to
// the loopback listener, and the code exchange at the token service.
#include <functional>
#include <string>
#include <string_view>

#include "auth/signin_listener.hpp"
#include "common/result.hpp"
#include "state/settings.hpp"

namespace bm::auth {

inline constexpr const char* kClientId = "zineskfgtqn-bsmyeskqx";

struct SignInConfig {
  std::string console_base;  // sign-in console, "/auth/connect" is appended
  std::string token_base;    // token service, "/auth/connect/token" is appended
  // Opens the sign-in page in the desktop's browser (the host; never a shell).
  std::function<Status(const std::string& uri)> open_browser;
  ListenerLimits limits;
};

// The console address with its query, in the order the console expects.
Result<std::string> signin_url(std::string_view console_base, std::string_view challenge,
                               std::string_view redirect_uri, std::string_view state, std::string_view page_theme);

// Blocks until the sign-in ends: the new token record or one error text.
Result<StoredTokens> login_with_pkce(std::string_view theme, const SignInConfig& config);

// Trades the code for tokens at the token service.
Result<StoredTokens> exchange_code(std::string_view token_base, const std::string& code, const std::string& verifier,
                                   const std::string& redirect_uri);

std::string token_exchange_error(const std::string& cause);
std::string token_answer_parse_error(const std::string& cause);

// "400 Bad Request", "599 <unknown status code>".
std::string status_with_reason(uint16_t status);

}  // namespace bm::auth
