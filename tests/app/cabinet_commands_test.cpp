/*
 * Tests which address open_player_cabinet opens in the browser. The command asks the launcher API
 * for a personal link with the stored access token, renews the tokens once after a 401, and falls
 * back to the public cabinet page when it gets no usable link. The table varies sign-in, API
 * answers, base address and the host's opener; one loop then checks the answer, the requests, the
 * renewals, the opened address and the stored tokens.
 */
#include <gtest/gtest.h>

#include "account_launcher.hpp"

using namespace bm;
using namespace bm::test;

namespace {

// What the host is expected to open: the cabinet page under the base address, the fake's own link
// for the last token used, the literal address in given, or no address.
enum class Opens { Fallback, PersonalLink, Given, Nothing };

// The defaults describe the plain success: signed in with both tokens, no scripted answers, one
// request, no renewal and the personal link opened. A row states just what differs from that.
struct Case {
  const char* name;
  bool signed_in = true;
  bool refresh_token = true;
  std::string url_suffix = "/";  // after the fake's base in mcAuthUrl
  // Once these run out the fake answers by itself. The row "401, renewal, link" scripts one 401,
  // and its second request gets a real personal link.
  std::vector<std::pair<int, std::string>> answers{};  // scripted, in order
  bool opener_fails = false;
  Opens opens = Opens::PersonalLink;
  std::string given{};  // Opens::Given
  int requests = 1;
  int refreshes = 0;
  std::string error{};  // empty: answers null
};

}  // namespace

TEST(CabinetCommand, OpensThePersonalLinkOrTheCabinetPage) {
  const std::vector<Case> cases = {
      {.name = "no tokens", .signed_in = false, .opens = Opens::Fallback, .requests = 0},
      {.name = "https link from the service"},
      {.name = "http link", .answers = {{200, R"({"url":"http://brindlemoor.example/c?t=1"})"}},
       .opens = Opens::Given, .given = "http://brindlemoor.example/c?t=1"},
      {.name = "other scheme", .answers = {{200, R"x({"url":"javascript:alert(1)"})x"}}, .opens = Opens::Fallback},
      {.name = "scheme in capitals", .answers = {{200, R"({"url":"HTTPS://brindlemoor.example/c"})"}}, .opens = Opens::Fallback},
      {.name = "relative path", .answers = {{200, R"({"url":"/cabinet/me"})"}}, .opens = Opens::Fallback},
      {.name = "empty url", .answers = {{200, R"({"url":""})"}}, .opens = Opens::Fallback},
      {.name = "url a number", .answers = {{200, R"({"url":5})"}}, .opens = Opens::Fallback},
      {.name = "no url", .answers = {{200, R"({"ok":true})"}}, .opens = Opens::Fallback},
      {.name = "answer not an object", .answers = {{200, R"(["https://x.example"])"}}, .opens = Opens::Fallback},
      {.name = "HTML 500", .answers = {{500, "<html><body>Internal error</body></html>"}}, .opens = Opens::Fallback},
      {.name = "refusal with its text", .answers = {{403, R"({"error":"Нет доступа"})"}}, .opens = Opens::Fallback},
      {.name = "401 without a refresh token", .refresh_token = false, .answers = {{401, ""}}, .opens = Opens::Fallback},
      {.name = "401, renewal, link", .answers = {{401, ""}}, .requests = 2, .refreshes = 1},
      {.name = "401 twice", .answers = {{401, ""}, {401, R"({"url":"https://x.example"})"}}, .opens = Opens::Fallback,
       .requests = 2, .refreshes = 1},
      {.name = "base ending in three slashes", .url_suffix = "///"},
      {.name = "fallback of a base ending in three slashes", .signed_in = false, .url_suffix = "///",
       .opens = Opens::Fallback, .requests = 0},
      {.name = "opener failing", .opener_fails = true, .opens = Opens::Nothing,
       .error = "Не удалось открыть личный кабинет: no handler"},
      {.name = "fallback opener failing", .signed_in = false, .opener_fails = true, .opens = Opens::Nothing, .requests = 0,
       .error = "Не удалось открыть личный кабинет: no handler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launcher l;
    // Stays empty for a signed-out case; the check at the end of the loop then expects the stored
    // record to be empty too.
    StoredTokens tokens;
    if (c.signed_in) {
      tokens = tokens_of(l.accounts.issue());
      if (!c.refresh_token) tokens.refreshToken.reset();
    }
    {
      // The inner block releases the lock before the command runs, since the command takes the
      // same lock.
      auto state = l.app->state.lock();
      (*state)->tokens = tokens;
      (*state)->settings.mcAuthUrl = l.api.base() + c.url_suffix;
    }
    for (const auto& [status, body] : c.answers) l.api.script("/api/launcher/cabinet-link", status, body);
    l.host.fail_open = c.opener_fails;

    auto r = l.call(commands::open_player_cabinet, "open_player_cabinet");

    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(r->is_null());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
    const auto seen = l.api.tokens_seen("/api/launcher/cabinet-link");
    // One token is recorded per request, so the length of the list is the number of requests.
    EXPECT_EQ(static_cast<int>(seen.size()), c.requests);
    EXPECT_EQ(l.accounts.refresh_calls(), c.refreshes);
    std::vector<std::string> expected;
    switch (c.opens) {
      // The page address is built from the base without its trailing slashes, so a setting ending
      // in "///" still gives a single slash before "cabinet".
      case Opens::Fallback: expected = {l.api.base() + "/cabinet"}; break;
      case Opens::PersonalLink:
        ASSERT_FALSE(seen.empty());
        // The fake puts the token of the request into its link. After a renewal the expected link
        // therefore ends in the new token, which shows that the repeated request used it.
        expected = {FakeLauncherApi::kCabinetLinkPrefix + seen.back()};
        break;
      case Opens::Given: expected = {c.given}; break;
      case Opens::Nothing: break;
    }
    // Compares the whole list, so a second address opened after the first would fail the case.
    EXPECT_EQ(l.host.opened(), expected);
    for (const auto& request : l.api.cabinet_requests()) EXPECT_EQ(request, "application/json {}");
    if (c.refreshes) {
      // The renewed record is kept, in AppState and on disk.
      EXPECT_NE(l.stored(), tokens);
      EXPECT_EQ(l.stored(), l.on_disk());
      // The token of the repeated request is the one that was kept, not one used for the request
      // and then dropped.
      EXPECT_EQ(seen.back(), *l.stored().accessToken);
    } else {
      EXPECT_EQ(l.stored(), tokens);
    }
  }
}

TEST(CabinetCommand, AFallbackThatIsNoWebAddressIsNeverOpened) {
  for (std::string mc_auth_url : {"", "/", "file:///etc", "javascript:alert(1)//", "ftp://brindlemoor.example"}) {
    SCOPED_TRACE(mc_auth_url);
    Launcher l;
    (*l.app->state.lock())->settings.mcAuthUrl = mc_auth_url;
    auto r = l.call(commands::open_player_cabinet, "open_player_cabinet");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Не удалось открыть личный кабинет: Некорректная ссылка");
    EXPECT_TRUE(l.host.opened().empty());
  }
}

TEST(CabinetCommand, PoisonedStateOpensNothing) {
  Launcher l;
  (*l.app->state.lock())->tokens = tokens_of(l.accounts.issue());
  // Poisoning comes after the tokens are stored, because storing them needs a working lock. The
  // unreadable state ends the command with an error; it does not count as signed out, which would
  // have opened the fallback page.
  l.app->state.poison();
  auto r = l.call(commands::open_player_cabinet, "open_player_cabinet");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "State lock poisoned");
  EXPECT_TRUE(l.host.opened().empty());
  EXPECT_EQ(l.api.calls("/api/launcher/cabinet-link"), 0);
}
