/*
 * Checks the two launcher calls that carry an access token, reading the session and setting the
 * nickname, and the task that renews the token between two tries. FakeLauncherApi returns the
 * scripted status and body for a path, or its own answer when none is scripted, and it records
 * tokens, bodies and call counts. FakeAccountService issues and renews the token pairs. The first
 * two tests call the plain functions; the last one runs the task over shared state.
 */
#include <gtest/gtest.h>

#include "auth/session_calls.hpp"
#include "fakes/signin_fakes.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;

// A readable record is an outcome under any status, so a 403 refusal comes back as a record with
// its error. A 401 is an outcome even with an empty or unreadable body, and then gets the fixed
// expiry text. Other unreadable bodies are failures that name the status.
TEST(SessionCalls, SessionAnswerCases) {
  struct Case {
    int status;
    std::string body;
    std::string error_start;  // empty: an outcome
    bool allowed;
    std::optional<std::string> record_error;
  };
  const Case cases[] = {
      {200, R"({"allowed":true,"nickname":"Steve"})", "", true, std::nullopt},
      {403, R"({"allowed":false,"error":"Нет доступа"})", "", false, "Нет доступа"},
      {401, R"({"error":"Токен отозван"})", "", false, "Токен отозван"},
      {401, "Unauthorized", "", false, "Сессия Brindlemoor истекла"},
      {401, "", "", false, "Сессия Brindlemoor истекла"},
      {401, R"({"error":5})", "", false, "Сессия Brindlemoor истекла"},
      {401, R"({"error":"строка","allowed":"yes"})", "", false, "строка"},
      {200, "", "Некорректный ответ сервера авторизации (200): ", false, std::nullopt},
      {502, "<html>Bad gateway</html>", "Некорректный ответ сервера авторизации (502): ", false, std::nullopt},
  };
  FakeAccountService accounts;
  FakeLauncherApi api(accounts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " " + std::to_string(c.status));
    api.script("/api/launcher/session", c.status, c.body);
    // The trailing slashes must be dropped before the path is added, or the scripted path would
    // not match.
    auto r = fetch_mc_session(api.base() + "///", "tok");
    if (!c.error_start.empty()) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->record.allowed, c.allowed);
    EXPECT_EQ(r->record.error, c.record_error);
    // For 401 only the error text is taken over. The row with "allowed":"yes" shows it: that type
    // is refused in a full record, yet here the text is kept and the other fields stay at their
    // defaults.
    if (c.status == 401) {
      McSessionResponse only_error;
      only_error.error = c.record_error;
      EXPECT_EQ(r->record, only_error);
    }
  }
  EXPECT_EQ(api.tokens_seen("/api/launcher/session").back(), "tok");

  auto prefixed = fetch_mc_session(api.base() + "/prefix/", accounts.issue().access);
  ASSERT_TRUE(prefixed) << prefixed.error();
  EXPECT_EQ(prefixed->status, 200);

  // The message quotes the base without its trailing slashes.
  auto none = fetch_mc_session("http://127.0.0.1:1///", "tok");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("Не удалось связаться с сервером авторизации (http://127.0.0.1:1): "))
      << none.error();
}

// There are three outcomes: a record, a refusal with a text, or a failure when the answer cannot
// be read. For 401 the body's own text is ignored. For 409 the error is used even when it is an
// empty string, and the general text appears only when the field is missing.
TEST(SessionCalls, NicknameAnswerCases) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string text;  // the failure's text (start), or the record's nickname
  };
  const Case cases[] = {
      {200, R"({"allowed":true,"nickname":"Steve"})", true, "Steve"},
      {401, R"({"error":"ignored"})", false, "Сессия Brindlemoor истекла"},
      {409, R"({"error":"Ник занят"})", false, "Ник занят"},
      {409, R"({"error":""})", false, ""},
      {409, R"({"allowed":true})", false, "Не удалось установить никнейм"},
      {200, "oops", false, "Ошибка ответа сервера: "},
      {500, "<html>", false, "Ошибка ответа сервера: "},
  };
  FakeAccountService accounts;
  FakeLauncherApi api(accounts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " " + std::to_string(c.status));
    api.script("/api/launcher/nickname", c.status, c.body);
    auto r = set_nickname_remote(api.base() + "/", "tok", " Steve ");
    // The name is sent with its spaces; this call does not trim it.
    EXPECT_EQ(api.nickname_bodies().back(), R"({"nickname":" Steve "})");
    if (c.ok) {
      ASSERT_TRUE(r && r->record) << (r ? r->refusal : r.error());
      EXPECT_EQ(r->record->nickname, c.text);
      continue;
    }
    // The start of the expected text tells a failure, held in the outer Result, from a refusal,
    // held in the value.
    if (c.text.starts_with("Ошибка ответа сервера")) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.text)) << r.error();
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->status, c.status);
      EXPECT_FALSE(r->record);
      EXPECT_EQ(r->refusal, c.text);
    }
  }
  auto none = set_nickname_remote("http://127.0.0.1:1", "tok", "Steve");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("Ошибка сохранения ника: ")) << none.error();
}

TEST(SessionCalls, NicknameTaskRetriesOnceAfter401) {
  for (int second : {200, 401}) {
    SCOPED_TRACE(second);
    TempDir dir;
    FakeAccountService accounts;
    FakeLauncherApi api(accounts);
    Guarded<PersistedState> state;
    RenewalLedger ledger;
    // The home points at state and ledger, so both must outlive it.
    TokenHome home{&state, dir / "state.json", &ledger, accounts.base(), {}};
    auto pair = accounts.issue();
    {
      // The lock lasts to the end of this block, so it is free again when copy_work and the task
      // use the same state.
      auto s = state.lock();
      (*s)->settings.mcAuthUrl = api.base();
      (*s)->tokens = {pair.access, pair.refresh, std::nullopt};
    }
    // One scripted 401 is used up by the first call. With second at 200 nothing is scripted for
    // the retry, so the fake answers that one itself.
    api.script("/api/launcher/nickname", 401, "");
    if (second == 401) api.script("/api/launcher/nickname", 401, "");
    auto work = copy_work(state);
    auto r = set_mc_nickname_task(*work, home, "Steve");
    // One renewal and two calls in both rounds: a second 401 ends the task instead of starting
    // another renewal.
    EXPECT_EQ(accounts.refresh_calls(), 1);
    EXPECT_EQ(api.calls("/api/launcher/nickname"), 2);
    if (second == 200) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->nickname, "Steve");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Сессия Brindlemoor истекла");
    }
    EXPECT_NE(work->tokens.accessToken, pair.access);  // the renewal stands either way
    // The renewed pair must be in the shared state as well as in the working copy.
    EXPECT_EQ((*state.lock())->tokens, work->tokens);
  }
}
