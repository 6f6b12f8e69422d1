/*
 * Checks how account tokens are read, renewed, retried with and saved, using fakes of the account
 * service and the launcher API. `Bench` joins the fakes to a shared state, a state file and a
 * fixed clock. A typical test signs in, takes a work copy, runs a session call on that copy,
 * writes the copy back and then compares the copy, the state and the file. The copy and the state
 * can drift apart while the work runs, and several tests change the state between those steps to
 * see which side wins.
 */
#include <gtest/gtest.h>

#include "auth/session_calls.hpp"
#include "auth/tokens.hpp"
#include "fakes/signin_fakes.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;
using namespace std::chrono_literals;

namespace {

// The fixed "now" of `Bench`, in seconds. It lets the tests place an expiry exactly on either side
// of the renewal limit without depending on the real time.
constexpr int64_t kNow = 1'800'000'000;

// AppState, state.json and the fakes that one authorised work talks to.
struct Bench {
  // `api` is built from `accounts`, so `accounts` has to stay above it.
  TempDir dir;
  FakeAccountService accounts;
  FakeLauncherApi api{accounts};
  Guarded<PersistedState> state;
  RenewalLedger ledger;
  TokenHome home;

  Bench() {
    // `home` keeps pointers to `state` and `ledger` of this very object, so a `Bench` must stay
    // where it was built. The lambda needs no capture because `kNow` is a constant.
    home = TokenHome{&state, dir / "state.json", &ledger, accounts.base(), [] { return kNow; }};
    // The theme is set as a marker: tests look for it later to tell which settings ended up in the
    // file.
    auto s = state.lock();
    (*s)->settings.mcAuthUrl = api.base();
    (*s)->settings.theme = "light";
  }
  void sign_in(StoredTokens t) { (*state.lock())->tokens = std::move(t); }
  // Returns a copy, so the lock is released before the caller compares anything.
  StoredTokens stored() { return (*state.lock())->tokens; }
  // Gives nothing when the file is missing or empty and also when it does not parse. A test that
  // expects a file therefore fails in each of these cases.
  std::optional<PersistedState> on_disk() {
    auto text = read_file(home.state_file);
    if (text.empty()) return std::nullopt;
    auto p = parse_persisted_state(text);
    return p ? std::optional(*p) : std::nullopt;
  }
};

}  // namespace

TEST(Tokens, ParseTokenResponseCases) {
  struct Case {
    const char* answer;
    // An empty string is a successful read of an empty token, which is why failure needs a
    // separate "none".
    std::optional<std::string> access;  // none: the read fails
    std::optional<int64_t> expires;
    std::optional<std::string> refresh;
  };
  // When `data` is present the tokens are looked for there, even if it is no object: `"data":"x"`
  // fails despite a good `access_token` beside it. An expiry counts only as an integer that fits
  // int64_t, so 1.7e9, a quoted number and 9223372036854775808 (one above the maximum) are dropped
  // while the token is kept. The minimum, -9223372036854775808, still fits. A `refresh_token`
  // given as a bare string is ignored.
  const Case cases[] = {
      {R"({"access_token":{"token":"a","expires_at":1700000000},"refresh_token":{"token":"r"}})", "a", 1700000000, "r"},
      {R"({"data":{"access_token":{"token":"a","expires_at":1700000000},"refresh_token":{"token":"r"}}})", "a",
       1700000000, "r"},
      {R"({"data":"x","access_token":{"token":"a"}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"access_token":{"token":""}})", "", std::nullopt, std::nullopt},
      {R"({"access_token":{"token":"a","expires_at":1.7e9}})", "a", std::nullopt, std::nullopt},
      {R"({"access_token":{"token":"a","expires_at":"1700000000"}})", "a", std::nullopt, std::nullopt},
      {R"({"access_token":{"token":"a","expires_at":9223372036854775808}})", "a", std::nullopt, std::nullopt},
      {R"({"access_token":{"token":"a","expires_at":-9223372036854775808}})", "a", INT64_MIN, std::nullopt},
      {R"({"access_token":{"token":"a"},"refresh_token":"r"})", "a", std::nullopt, std::nullopt},
      {R"({"access_token":"a"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"access_token":{"token":5}})", std::nullopt, std::nullopt, std::nullopt},
      {R"([])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto r = parse_token_response(nlohmann::json::parse(c.answer));
    if (!c.access) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Сервер Brindlemoor не вернул access_token");
      // There is no value to look at after a failed read, so the checks below are skipped.
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->accessToken, c.access);
    EXPECT_EQ(r->accessExpiresAt, c.expires);
    EXPECT_EQ(r->refreshToken, c.refresh);
  }
}

TEST(Tokens, RefreshCallSendsTwoMembersAndReadsTheAnswer) {
  FakeAccountService accounts;
  auto pair = accounts.issue();
  auto r = refresh_tokens(accounts.base(), pair.refresh);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->accessToken, pair.access);
  EXPECT_NE(r->refreshToken, pair.refresh);
  // Compares the whole body, so an added member or another order of the two would fail here.
  EXPECT_EQ(accounts.refresh_bodies().back(), R"({"grant_type":"refresh_token","refresh_token":")" + pair.refresh + "\"}");

  // No refresh token in the answer: the one sent is kept.
  accounts.set_omit_refresh_token(true);
  // Wraps the answer in `data` as well, so this one call covers the wrapper and the missing
  // refresh token together.
  accounts.set_wrap_in_data(true);
  auto again = refresh_tokens(accounts.base(), *r->refreshToken);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->refreshToken, r->refreshToken);

  // A refusal and a server error give the same text, so the caller cannot tell them apart by it.
  for (int status : {400, 500}) {
    accounts.set_refresh_status(status);
    auto refused = refresh_tokens(accounts.base(), "rt-any");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Сессия Brindlemoor истекла, войдите повторно");
  }

  // A server of its own, because this case needs a successful answer whose body is not JSON. The
  // failure then comes from the parser and not from the status.
  HttpServer html;
  html.server().Post("/auth/connect/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>", "text/html");
  });
  html.start();
  auto bad = refresh_tokens(html.url(), "rt");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Ошибка разбора ответа refresh: ")) << bad.error();

  // No answer at all has its own prefix, which keeps it apart from a refused renewal.
  auto unreachable = refresh_tokens("http://127.0.0.1:1", "rt");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Ошибка обновления сессии: ")) << unreachable.error();
}

TEST(Tokens, RenewalAndRetryRule) {
  struct Case {
    const char* name;
    // Added to `kNow` when the record is stored, so 60 becomes 1800000060 and -100 becomes
    // 1799999900.
    std::optional<int64_t> expires_in;  // relative to now; none: no expiry stored
    bool has_refresh;
    std::vector<int> scripted_401s;     // session answers given before the real ones
    bool refresh_refused;
    bool token_service_down;
    // Expected:
    std::string error;                  // empty: an outcome
    // Not compared in rows that expect an error; those rows put 0 here.
    int status;
    // Counts only requests that reached the fake service, so a renewal sent to a dead address adds
    // nothing.
    int refreshes;
    int calls;
    bool renewed;                       // AppState and state.json hold a new record
  };
  // A token is renewed ahead of the call when its expiry is at most 60 seconds away: now + 60
  // gives one refresh and one call, now + 61 gives no refresh. With no expiry or no refresh token
  // the call goes out with the old token. A 401 allows one renewal and one repeat, so two of them
  // end as status 401 after two calls. In the last row the early renewal fails without stopping
  // the call; the 401 that follows needs a renewal again, and that failure becomes the error.
  const Case cases[] = {
      {"fresh token", 3600, true, {}, false, false, "", 200, 0, 1, false},
      {"expires at now + 61", 61, true, {}, false, false, "", 200, 0, 1, false},
      {"expires at now + 60", 60, true, {}, false, false, "", 200, 1, 1, true},
      {"already expired", -100, true, {}, false, false, "", 200, 1, 1, true},
      {"expired, no refresh token", -100, false, {}, false, false, "", 200, 0, 1, false},
      {"no expiry stored", std::nullopt, true, {}, false, false, "", 200, 0, 1, false},
      {"401 once", 3600, true, {401}, false, false, "", 200, 1, 2, true},
      {"401 twice", 3600, true, {401, 401}, false, false, "", 401, 1, 2, true},
      {"401 without refresh token", 3600, false, {401}, false, false, "", 401, 0, 1, false},
      {"401 and refresh refused", 3600, true, {401}, true, false, "Сессия Brindlemoor истекла, войдите повторно", 0,
       1, 1, false},
      {"expiring, token service down, then 401", 10, true, {401}, false, true, "Ошибка обновления сессии: ", 0, 0, 1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    auto pair = b.accounts.issue();
    StoredTokens start{pair.access, c.has_refresh ? std::optional(pair.refresh) : std::nullopt,
                       c.expires_in ? std::optional(kNow + *c.expires_in) : std::nullopt};
    b.sign_in(start);
    // Queued answers are given first; once they are used up, the fake answers by itself.
    for (int s : c.scripted_401s) b.api.script("/api/launcher/session", s, R"({"error":"expired"})");
    if (c.refresh_refused) b.accounts.set_refresh_status(400);
    // Only the address for renewals is changed, so session calls still reach the fake API.
    if (c.token_service_down) b.home.token_base = "http://127.0.0.1:1";

    // Taken after the sign-in, because the work uses the tokens held in its copy.
    auto work = copy_work(b.state);
    ASSERT_TRUE(work);
    auto outcome = fetch_mc_session_with_retry(*work, b.home);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(outcome->status, c.status);
    } else {
      ASSERT_FALSE(outcome);
      // A prefix check fits both kinds of row: the full refusal text and the connection error with
      // its varying end.
      EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
    }
    EXPECT_EQ(b.accounts.refresh_calls(), c.refreshes);
    auto seen = b.api.tokens_seen("/api/launcher/session");
    EXPECT_EQ(static_cast<int>(seen.size()), c.calls);
    // Called for the unchanged rows too, so the checks below also show that writing back an
    // unrenewed copy changes no tokens and creates no file.
    ASSERT_TRUE(write_back(b.state, *work));
    if (c.renewed) {
      EXPECT_NE(b.stored(), start);
      EXPECT_EQ(b.stored(), work->tokens);
      EXPECT_EQ(seen.back(), *b.stored().accessToken);  // the last call used the new token
      auto disk = b.on_disk();
      ASSERT_TRUE(disk);
      EXPECT_EQ(disk->tokens, b.stored());
      // The settings are saved along with the tokens, so a renewal must not reset them.
      EXPECT_EQ(disk->settings.theme, "light");
    } else {
      EXPECT_EQ(b.stored(), start);
      EXPECT_FALSE(b.on_disk());
    }
  }
}

TEST(Tokens, NoTokensSendNothing) {
  Bench b;
  auto work = copy_work(b.state);
  ASSERT_TRUE(work);
  auto outcome = fetch_mc_session_with_retry(*work, b.home);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Требуется вход через Brindlemoor");
  auto nick = set_mc_nickname_task(*work, b.home, "Steve");
  ASSERT_FALSE(nick);
  EXPECT_EQ(nick.error(), "Требуется вход через Brindlemoor");
  // Neither route was called: both tasks stop at the missing token before sending anything.
  EXPECT_EQ(b.api.calls("/api/launcher/session") + b.api.calls("/api/launcher/nickname"), 0);
}

TEST(Tokens, RenewalAfterALogoutOrSignInIsNotStored) {
  for (bool sign_in_again : {false, true}) {
    SCOPED_TRACE(sign_in_again ? "sign-in meanwhile" : "logout meanwhile");
    Bench b;
    auto pair = b.accounts.issue();
    // Expired by one second, so the work renews before its first call.
    b.sign_in({pair.access, pair.refresh, kNow - 1});
    // The copy has to be taken before the logout or new sign-in below, so that it still holds the
    // old pair.
    auto work = copy_work(b.state);
    ASSERT_TRUE(work);
    // Stays empty in the logout round, where the state is expected to end up without tokens.
    StoredTokens newer;
    if (sign_in_again) {
      auto p2 = b.accounts.issue();
      newer = {p2.access, p2.refresh, kNow + 3600};
      b.sign_in(newer);
    } else {
      ASSERT_TRUE(logout(b.state, b.home.state_file));
    }
    auto outcome = fetch_mc_session_with_retry(*work, b.home);  // renews: the copy has expired
    // The work itself still succeeds, since its copy can use the renewed token even though the
    // state does not take it.
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(b.accounts.refresh_calls(), 1);
    ASSERT_TRUE(write_back(b.state, *work));
    // Neither the renewal nor the write-back may replace what the player did meanwhile. Otherwise
    // a logout would be undone, or a new sign-in lost.
    EXPECT_EQ(b.stored(), newer);
    auto disk = b.on_disk();  // only the logout wrote it
    EXPECT_EQ(disk.has_value(), !sign_in_again);
    if (disk) {
      EXPECT_EQ(disk->tokens, StoredTokens{});
    }
  }
}

TEST(Tokens, ConcurrentRenewalsSpendTheRefreshTokenOnce) {
  Bench b;
  auto pair = b.accounts.issue();
  b.sign_in({pair.access, pair.refresh, kNow - 1});
  // The delay keeps the first renewal under way while the other threads arrive at theirs; without
  // it they might run one after another.
  b.accounts.set_refresh_delay(150ms);
  constexpr int kWorks = 4;
  std::vector<WorkCopy> works;
  // The copies are made before a thread starts, so all four hold the same expired token and the
  // same refresh token.
  for (int i = 0; i < kWorks; ++i) works.push_back(*copy_work(b.state));
  // Filled with failures, so a slot that no thread has written fails the check below.
  std::vector<Result<SessionOutcome>> outcomes(kWorks, fail(std::string("not run")));
  std::vector<std::thread> threads;
  // Each thread gets its own `i` by value and touches only its own slot of `works` and `outcomes`,
  // so the vectors need no lock as long as they are not resized.
  for (int i = 0; i < kWorks; ++i)
    threads.emplace_back([&, i] { outcomes[i] = fetch_mc_session_with_retry(works[i], b.home); });
  for (auto& t : threads) t.join();
  // One request serves four works; the others have to pick up its result through the `home` they
  // share.
  EXPECT_EQ(b.accounts.refresh_calls(), 1);
  for (int i = 0; i < kWorks; ++i) {
    ASSERT_TRUE(outcomes[i]) << outcomes[i].error();
    EXPECT_EQ(outcomes[i]->status, 200);
    ASSERT_TRUE(write_back(b.state, works[i]));
    // The works that did not ask the service end with the same record as the one that did.
    EXPECT_EQ(works[i].tokens, b.stored());
  }
  EXPECT_NE(b.stored().accessToken, pair.access);
}

TEST(Tokens, LaterRenewalsWithAnUnrotatedRefreshTokenAskTheService) {
  // A token service that keeps the refresh token and gives no expiry: each
  // 401 needs a real renewal, also when the same refresh token was spent before.
  Bench b;
  b.accounts.set_omit_refresh_token(true);
  b.accounts.set_expires_in(std::nullopt);
  auto pair = b.accounts.issue();
  b.sign_in({pair.access, pair.refresh, std::nullopt});
  // The second round sends the same refresh token as the first. If a past renewal were found by
  // that token alone, the work would get back the access token just revoked and the count would
  // stay at 1.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // With no expiry stored, only a 401 from the server can start the renewal, and revoking the
    // token brings that about.
    b.accounts.revoke_access(*b.stored().accessToken);  // the server let it expire
    auto work = copy_work(b.state);
    ASSERT_TRUE(work);
    auto outcome = fetch_mc_session_with_retry(*work, b.home);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(b.accounts.refresh_calls(), round);
    ASSERT_TRUE(write_back(b.state, *work));
    EXPECT_EQ(b.stored().refreshToken, pair.refresh);
  }
}

TEST(Tokens, SaveAfterRenewalWritesTheCurrentSettings) {
  Bench b;
  auto pair = b.accounts.issue();
  b.sign_in({pair.access, pair.refresh, kNow - 1});
  auto work = copy_work(b.state);
  ASSERT_TRUE(work);
  (*b.state.lock())->settings.theme = "dark";  // saved by the player while the work runs
  // The copy's token has expired, so this call renews it and saves the state file before
  // returning.
  auto token = valid_access_token(*work, b.home);
  ASSERT_TRUE(token) << token.error();
  auto disk = b.on_disk();
  ASSERT_TRUE(disk);
  // The file is built from the live state at the time of saving. Saving the copy instead would
  // bring back "light" and lose the player's change.
  EXPECT_EQ(disk->settings.theme, "dark");
  EXPECT_EQ(disk->tokens.accessToken, *token);
  EXPECT_EQ(work->settings.theme, "light");  // the work's copy is not written anywhere
}

TEST(Tokens, LogoutForgetsTokensEvenWhenTheSaveFails) {
  TempDir dir;
  Guarded<PersistedState> state;
  (*state.lock())->tokens = {"a", "r", 5};
  // The `cfg` folder does not exist yet, so the save has to create it.
  ASSERT_TRUE(logout(state, dir / "cfg" / "state.json"));
  auto disk = parse_persisted_state(read_file(dir / "cfg" / "state.json"));
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->tokens, StoredTokens{});
  // A forgotten token is written as an explicit null, not left out. The search text includes the
  // space after the colon, so it also depends on the file's layout.
  EXPECT_NE(read_file(dir / "cfg" / "state.json").find(R"("accessToken": null)"), std::string::npos);

  (*state.lock())->tokens = {"a", "r", 5};
  write_file(dir / "file", "x");
  auto failed = logout(state, dir / "file" / "state.json");  // its folder is a file
  ASSERT_FALSE(failed);
  // The tokens are gone from memory although the save failed, so the running program is signed out
  // either way.
  EXPECT_EQ((*state.lock())->tokens, StoredTokens{});

  // Comes last, because from here on `logout` fails at the lock and reports that instead of
  // saving.
  state.poison();
  auto poisoned = logout(state, dir / "cfg" / "state.json");
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error(), "State lock poisoned");
}
