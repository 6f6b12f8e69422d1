#include "auth/signin.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "auth/api_call.hpp"
#include "auth/pkce.hpp"
#include "auth/signin_page.hpp"
#include "auth/tokens.hpp"
#include "common/net/http.hpp"
#include "common/text/text.hpp"
#include "common/thread/task.hpp"

namespace bm::auth {

namespace {

constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kTokenExchangeFailed = "Ошибка обмена токена Brindlemoor: {}";
constexpr const char* kAnswerUnreadable = "Ошибка разбора ответа авторизации: {}";
constexpr const char* kBadConsoleUrl = "Некорректный URL консоли: {}";
constexpr const char* kRejected = "Brindlemoor отклонил авторизацию ({}): {}";
constexpr const char* kNoDesktop = "no desktop to open it";
constexpr const char* kBrowserFailed = "Не удалось открыть браузер для входа: {}";

constexpr size_t kVerifierLength = 64;
constexpr auto kExchangeLimit = std::chrono::seconds(15);

// Lets libcurl parse the address without contacting it. The unique_ptr frees the handle on every
// return, and with flags 0 a URL without a scheme is refused.
Status check_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return fail(kOutOfMemory);
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return {};
}

}  // namespace

std::string status_with_reason(uint16_t status) {
  std::string_view phrase = http::reason_phrase(status);
  return fmt("{} {}", status, phrase.empty() ? std::string_view("<unknown status code>") : phrase);
}

std::string token_exchange_error(const std::string& cause) { return fmt(kTokenExchangeFailed, cause); }
std::string token_answer_parse_error(const std::string& cause) {
  return fmt(kAnswerUnreadable, cause);
}

Result<std::string> signin_url(std::string_view console_base, std::string_view challenge,
                               std::string_view redirect_uri, std::string_view state, std::string_view page_theme) {
  std::string url = std::string(console_base) + "/auth/connect";
  // Checked before the query is added, so an error here is about the configured console address
  // and not about the parameters.
  if (auto ok = check_url(url); !ok) return fail(fmt(kBadConsoleUrl, ok.error()));
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += "client_id=" + form_encode(kClientId);
  url += "&code_challenge=" + form_encode(challenge);
  url += "&code_challenge_method=S256";
  // The redirect URI contains ':' and '/', so it is encoded to remain a single parameter value.
  url += "&redirect_uri=" + form_encode(redirect_uri);
  url += "&state=" + form_encode(state);
  // Any other theme is left out of the query rather than reported as an error.
  if (page_theme == "light" || page_theme == "dark") url += "&theme=" + form_encode(page_theme);
  return url;
}

Result<StoredTokens> exchange_code(std::string_view token_base, const std::string& code, const std::string& verifier,
                                   const std::string& redirect_uri) {
  WebRequest request;
  request.method = "POST";
  request.url = std::string(token_base) + "/auth/connect/token";
  // The verifier leaves the program here for the first time. The token service can hash it and
  // compare it with the challenge it got through the browser, which ties the code to this sign-in.
  request.json = json_body({{"client_id", kClientId},
                            {"code", code},
                            {"code_verifier", verifier},
                            {"grant_type", "authorization_code"},
                            {"redirect_uri", redirect_uri}});
  request.limit = kExchangeLimit;
  auto answer = send_web_request(request, token_exchange_error);
  if (!answer) return fail(answer.error());
  // The status is judged before the body is parsed, so a refusal shows the body as text even when
  // it is not JSON.
  if (answer->status < 200 || answer->status > 299)
    return fail(fmt(kRejected, status_with_reason(answer->status), answer->body));
  auto value = json::parse_lenient(answer->body);
  if (!value) return fail(token_answer_parse_error(value.error()));
  return parse_token_response(*value);
}

Result<StoredTokens> login_with_pkce(std::string_view theme, const SignInConfig& config) {
  // A random source that fails abandons the sign-in, never a weaker value.
  auto random = secure_random();
  if (!random) return fail(task_join_error(random.error()));
  std::string verifier = generate_code_verifier(*random, kVerifierLength);
  std::string challenge = code_challenge(verifier);
  // The state comes back in the callback, where wait_for_callback compares it to tell this
  // sign-in's redirect from another one.
  auto state = random_state();
  if (!state) return fail(task_join_error(state.error()));
  std::string theme_value = page_theme(theme);

  // The listener comes before the address because the system picks the port and the redirect URI
  // contains it. It is also listening before the browser opens, so a quick redirect waits in the
  // backlog.
  auto listener = open_loopback_listener();
  if (!listener) return fail(listener.error());
  std::string redirect_uri = listener->redirect_uri();

  auto url = signin_url(config.console_base, challenge, redirect_uri, *state, theme_value);
  if (!url) return fail(url.error());
  // Calling an empty std::function would throw, so an unset open_browser becomes an ordinary
  // failure.
  auto opened = config.open_browser ? config.open_browser(*url) : Status(fail(kNoDesktop));
  if (!opened) return fail(fmt(kBrowserFailed, opened.error()));
  // wait_for_callback accepts until the listener has nothing left; on a blocking listener that
  // last accept would hang past the deadlines.
  BM_TRY(make_nonblocking(*listener));

  auto code = wait_for_callback(*listener, *state, theme_value, config.limits);
  *listener = LoopbackListener();  // the redirect URI works once
  // The port is already closed at this point, whether the wait brought a code or an error.
  if (!code) return fail(code.error());
  return exchange_code(config.token_base, *code, verifier, redirect_uri);
}

}  // namespace bm::auth
