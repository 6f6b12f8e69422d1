/*
 * Holds one numbered conversation with a single host process, in which each step relies on the
 * tokens left by the step before. Every stage is judged from the replies, and where tokens matter
 * also from the state.json written under the temporary home and the tokens the fake API recorded.
 * The endpoints file is written before the process starts, while the API address is set later
 * through save_settings.
 */
#include <gtest/gtest.h>

#include "fakes/headless_process.hpp"
#include "fakes/signin_fakes.hpp"
#include "test_support.hpp"

using namespace bm::test;
using Json = nlohmann::json;

namespace {
// Reads the file afresh on each call, so results taken before and after a command can be compared.
// The member is copied into the return value before the parsed temporary goes away.
Json stored_tokens(const TempDir& home) {
  return Json::parse(read_file(home.path() / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json"))["tokens"];
}
}  // namespace

// The headless host as its own process, signed in through the fakes: sign-in,
// renewal of an expired token, retry after a 401, nickname and logout.
TEST(HeadlessAccount, SignInRefreshNicknameAndLogout) {
  TempDir home;
  FakeAccountService accounts;
  FakeLauncherApi api(accounts);
  write_file(home / "endpoints.json",
             Json{{"authConsoleBase", accounts.base()}, {"tokenBase", accounts.base()}}.dump());
  HeadlessProcess host(home.path(), home / "endpoints.json");

  host.send(1, "get_launcher_state");
  auto state = host.reply(1);
  ASSERT_TRUE(state && (*state)["ok"] == true);
  Json settings = (*state)["value"]["settings"];
  // The settings are fetched, changed in one field and sent back whole, so the other fields keep
  // the host's own values.
  settings["mcAuthUrl"] = api.base() + "/";
  host.send(2, "save_settings", {{"settings", settings}});
  ASSERT_TRUE(host.reply(2));

  accounts.set_expires_in(-30);  // the first access token is expired at once
  host.send(3, "login_brindlemoor");
  // The test plays the browser: it must follow the address between sending command 3 and waiting
  // for its reply, as the sign-in completes only through that visit. Lines without a "host" key
  // fall back to the empty string and are skipped.
  auto open = host.wait_for([](const Json& line) { return line.value("host", "") == "open_uri"; });
  ASSERT_TRUE(open) << "no browser was opened";
  BrowserVisit visit = follow_signin((*open)["uri"].get<std::string>());
  EXPECT_EQ(visit.status, 200);
  auto login = host.reply(3);
  ASSERT_TRUE(login);
  ASSERT_EQ((*login)["ok"], true) << login->dump();
  EXPECT_EQ((*login)["value"]["allowed"], true);
  EXPECT_EQ((*login)["value"]["needsNickname"], true);
  Json tokens = stored_tokens(home);
  ASSERT_TRUE(tokens["accessToken"].is_string());
  ASSERT_TRUE(tokens["refreshToken"].is_string());

  // Expired: renewed before the call.
  accounts.set_expires_in(3600);
  // The lifetime was raised to 3600 first, so the renewed token is still valid at command 5. Left
  // at -30, that command would renew because of expiry and never send the revoked token.
  host.send(4, "refresh_mc_session");
  auto refreshed = host.reply(4);
  ASSERT_TRUE(refreshed);
  ASSERT_EQ((*refreshed)["ok"], true) << refreshed->dump();
  EXPECT_EQ(accounts.refresh_calls(), 1);
  Json renewed = stored_tokens(home);
  EXPECT_NE(renewed["accessToken"], tokens["accessToken"]);
  EXPECT_EQ(api.tokens_seen("/api/launcher/session").back(), renewed["accessToken"]);

  // Rejected by the API: one renewal and one retry.
  accounts.revoke_access(renewed["accessToken"]);
  host.send(5, "refresh_mc_session");
  auto retried = host.reply(5);
  ASSERT_TRUE(retried);
  ASSERT_EQ((*retried)["ok"], true) << retried->dump();
  // The counter runs over the whole test: one renewal for expiry, one for the rejection.
  EXPECT_EQ(accounts.refresh_calls(), 2);
  auto seen = api.tokens_seen("/api/launcher/session");
  // Guards the unsigned size() - 2 below. Earlier calls are in the list too, so only the last two
  // entries matter: the rejected token, then its replacement.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], renewed["accessToken"]);
  EXPECT_EQ(seen.back(), stored_tokens(home)["accessToken"]);

  host.send(6, "set_mc_nickname", {{"nickname", "Steve"}});
  auto nick = host.reply(6);
  ASSERT_TRUE(nick);
  ASSERT_EQ((*nick)["ok"], true) << nick->dump();
  EXPECT_EQ((*nick)["value"]["nickname"], "Steve");
  EXPECT_EQ((*nick)["value"]["needsNickname"], false);
  // The answer is the record in its own key order, 22 keys.
  const std::string& raw = host.raw_lines().back();
  // Checked on the raw line because parsing into Json sorts the keys and would hide their order.
  EXPECT_NE(raw.find(R"("value":{"allowed":true,"userId":42,"emailMasked":null,)"), std::string::npos) << raw;

  host.send(7, "logout_brindlemoor");
  auto out = host.reply(7);
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["ok"], true);
  EXPECT_TRUE((*out)["value"].is_null());
  // Logout keeps the three keys and sets them to null.
  EXPECT_EQ(stored_tokens(home), (Json{{"accessToken", nullptr}, {"refreshToken", nullptr}, {"accessExpiresAt", nullptr}}));

  host.send(8, "refresh_mc_session");
  auto after = host.reply(8);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["error"], "Требуется вход через Brindlemoor");
  EXPECT_EQ(host.finish(), 0);
}
