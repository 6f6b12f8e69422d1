#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "account_launcher.hpp"
#include "app/early_answer.hpp"
#include "app/startup.hpp"

using namespace bm;
using namespace bm::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The text is checked at both ends as well as by member count, because the order of the members is
// part of the answer. The last check shows that login made one session request, carrying the
// access token it had just stored.
TEST(AccountCommands, LoginStoresTokensSavesThemAndAnswersTheSession) {
  Launcher l;
  auto r = l.login();
  ASSERT_TRUE(r) << r.error();
  std::string text = json::dump_compact(*r);
  EXPECT_TRUE(text.starts_with(R"({"allowed":true,"userId":42,)")) << text;
  EXPECT_TRUE(text.ends_with(R"("error":null})")) << text;
  EXPECT_EQ(r->size(), 22u);
  EXPECT_NE(text.find(R"("stats":{"blocksMined":10,"mobKills":3})"), std::string::npos) << text;
  auto stored = l.stored();
  ASSERT_TRUE(stored.accessToken && stored.refreshToken && stored.accessExpiresAt);
  EXPECT_EQ(l.on_disk(), stored);
  EXPECT_EQ(l.api.tokens_seen("/api/launcher/session"), std::vector<std::string>{*stored.accessToken});
}

TEST(AccountCommands, LoginFailuresKeepOrSaveTokensAsTheyShould) {
  auto earlier = StoredTokens{"old-at", "old-rt", 1};
  {
    Launcher l(earlier);
    // The refusal comes before any token is issued, so the earlier record has to survive and the
    // state file is not even created.
    l.accounts.set_console_error("access_denied");
    auto r = l.login();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Вход отклонён: access_denied");
    EXPECT_EQ(l.stored(), earlier);
    EXPECT_FALSE(std::filesystem::exists(l.app->state_file));
  }
  {
    // The session call fails after the sign-in: the tokens stay signed in and
    // saved, and a later refresh works once the API answers.
    Launcher l(earlier);
    (*l.app->state.lock())->settings.mcAuthUrl = "http://127.0.0.1:1///";
    auto r = l.login();
    ASSERT_FALSE(r);
    // The configured address ends in three slashes, but the message shows it without them.
    EXPECT_TRUE(r.error().starts_with("Не удалось связаться с сервером авторизации (http://127.0.0.1:1): ")) << r.error();
    EXPECT_NE(l.stored(), earlier);
    EXPECT_EQ(l.on_disk(), l.stored());
    (*l.app->state.lock())->settings.mcAuthUrl = l.api.base();
    // This works without a second sign-in because the failed login kept its new tokens.
    auto again = l.call(commands::refresh_mc_session, "refresh_mc_session");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)["allowed"], true);
  }
  {
    // A 401 session answer right after the sign-in is answered as its record;
    // the same answer to refresh_mc_session is a failure.
    Launcher l;
    l.api.script("/api/launcher/session", 401, R"({"error":"Доступ закрыт"})");
    auto r = l.login();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["allowed"], false);
    EXPECT_EQ((*r)["error"], "Доступ закрыт");
    // Two answers are needed: the first 401 makes the command renew the tokens and ask again, and
    // the second meets that repeated request and ends the command.
    l.api.script("/api/launcher/session", 401, "");
    l.api.script("/api/launcher/session", 401, "");
    auto refreshed = l.call(commands::refresh_mc_session, "refresh_mc_session");
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error(), "Сессия Brindlemoor истекла");
    // The single renewal belongs to refresh_mc_session; the 401 during login did not cause one.
    EXPECT_EQ(l.accounts.refresh_calls(), 1);
    EXPECT_EQ(l.on_disk(), l.stored());  // the renewal was saved
  }
}

TEST(AccountCommands, RefreshAndNicknameAnswers) {
  Launcher l;
  // With no tokens stored, the command asks for a sign-in.
  auto none = l.call(commands::refresh_mc_session, "refresh_mc_session");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Требуется вход через Brindlemoor");

  (*l.app->state.lock())->tokens = tokens_of(l.accounts.issue());
  l.api.script("/api/launcher/session", 403, R"({"allowed":false,"error":"Нет доступа"})");
  auto denied = l.call(commands::refresh_mc_session, "refresh_mc_session");
  // A 403 with a session record is a successful command whose record says "allowed": false, unlike
  // a repeated 401, which makes the command fail.
  ASSERT_TRUE(denied) << denied.error();
  EXPECT_EQ((*denied)["allowed"], false);
  EXPECT_EQ((*denied)["error"], "Нет доступа");

  auto missing = l.call(commands::set_mc_nickname, "set_mc_nickname");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("invalid args `nickname` for command `set_mc_nickname`: ")) << missing.error();
  // The missing argument is found before any request goes out.
  EXPECT_EQ(l.api.calls("/api/launcher/nickname"), 0);

  auto taken = l.call(commands::set_mc_nickname, "set_mc_nickname", {{"nickname", "taken"}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "Этот ник уже занят");
  auto set = l.call(commands::set_mc_nickname, "set_mc_nickname", {{"nickname", "Steve"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ((*set)["nickname"], "Steve");
  EXPECT_EQ((*set)["needsNickname"], false);
}

// The session renewed at start-up while the page loads: the page's first
// refresh takes that answer without asking again; later ones ask anew. Without
// stored tokens nothing starts early.
TEST(AccountCommands, EarlySessionAnswersTheFirstRefreshOnly) {
  {
    Launcher l;
    start_early_session(*l.app);
    auto none = l.call(commands::refresh_mc_session, "refresh_mc_session");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Требуется вход через Brindlemoor");
    EXPECT_EQ(l.api.calls("/api/launcher/session"), 0);
  }
  Launcher l;
  (*l.app->state.lock())->tokens = tokens_of(l.accounts.issue());
  start_early_session(*l.app);
  ASSERT_TRUE(l.app->runtime.wait_idle(5000ms));
  EXPECT_EQ(l.api.calls("/api/launcher/session"), 1);
  l.api.script("/api/launcher/session", 403, R"({"allowed":false,"error":"Нет доступа"})");
  auto first = l.call(commands::refresh_mc_session, "refresh_mc_session");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["allowed"], true) << "the early answer";
  EXPECT_EQ(l.api.calls("/api/launcher/session"), 1);
  auto second = l.call(commands::refresh_mc_session, "refresh_mc_session");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)["allowed"], false);
  EXPECT_EQ(l.api.calls("/api/launcher/session"), 2);

  // Signed out before the page asked: the next account's first refresh is its own.
  start_early_session(*l.app);
  ASSERT_TRUE(l.app->runtime.wait_idle(5000ms));
  ASSERT_TRUE(l.call(commands::logout_brindlemoor, "logout_brindlemoor"));
  (*l.app->state.lock())->tokens = tokens_of(l.accounts.issue());
  auto after = l.call(commands::refresh_mc_session, "refresh_mc_session");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(l.api.calls("/api/launcher/session"), 4) << "asked anew, not the early answer";
}

// A refresh asked while the early one is still on its way waits for it; an
// early job that never ran leaves the call to work anew.
TEST(EarlyAnswer, TakenOnceWaitedForAndDroppedWhenUnrun) {
  EarlyAnswer early;
  EXPECT_FALSE(take_early(early));
  std::promise<void> release;
  std::thread worker;
  auto spawn = [&](std::function<void()> job) -> Status {
    worker = std::thread([job = std::move(job), go = release.get_future()]() mutable {
      go.wait();
      job();
    });
    return {};
  };
  ASSERT_TRUE(start_early(early, [] { return Result<json::Ordered>(json::Ordered("ready")); }, spawn));
  std::thread([&] {
    std::this_thread::sleep_for(50ms);
    release.set_value();
  }).detach();
  auto taken = take_early(early);
  worker.join();
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ(**taken, "ready");
  EXPECT_FALSE(take_early(early));

  ASSERT_TRUE(start_early(early, [] { return Result<json::Ordered>(json::Ordered("never")); },
                          [](std::function<void()> job) -> Status {
                            std::function<void()> dropped = std::move(job);  // the job goes unrun
                            return {};
                          }));
  EXPECT_FALSE(take_early(early));
  EXPECT_FALSE(start_early(early, [] { return Result<json::Ordered>(json::Ordered("x")); },
                           [](std::function<void()>) -> Status { return fail("no thread"); }));
  EXPECT_FALSE(take_early(early));
}

// A poisoned state lock has to stop these commands before they open a browser, call the API or
// renew tokens. The nickname is supplied so that set_mc_nickname fails on the lock and not on its
// arguments. login_brindlemoor goes through call, since Launcher::login would wait ten seconds for
// an address that is not opened.
TEST(AccountCommands, PoisonedStateAnswersItsTextAndSendsNothing) {
  Launcher l(StoredTokens{"at", "rt", 1});
  l.app->state.poison();
  struct Cmd {
    CommandFn fn;
    const char* name;
    Json args;
  };
  const Cmd cmds[] = {{commands::refresh_mc_session, "refresh_mc_session", Json::object()},
                      {commands::set_mc_nickname, "set_mc_nickname", {{"nickname", "Steve"}}},
                      {commands::login_brindlemoor, "login_brindlemoor", Json::object()},
                      {commands::logout_brindlemoor, "logout_brindlemoor", Json::object()}};
  for (const auto& c : cmds) {
    auto r = l.call(c.fn, c.name, c.args);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), "State lock poisoned") << c.name;
  }
  EXPECT_TRUE(l.host.opened().empty());
  EXPECT_EQ(l.api.calls("/api/launcher/session") + l.api.calls("/api/launcher/nickname"), 0);
  EXPECT_EQ(l.accounts.refresh_calls(), 0);
}

// The logout at about 100 ms falls inside the 300 ms session delay. The delayed 401 then makes the
// running command renew with the tokens it took earlier, and the renewed pair must not be written
// over the cleared record in memory or on disk.
TEST(AccountCommands, LogoutDuringACommandIsNotUndone) {
  Launcher l;
  (*l.app->state.lock())->tokens = tokens_of(l.accounts.issue());
  l.api.set_session_delay(300ms);
  l.api.script("/api/launcher/session", 401, "");  // makes the command renew after the logout
  std::thread running([&] { (void)l.call(commands::refresh_mc_session, "refresh_mc_session"); });
  std::this_thread::sleep_for(100ms);
  auto out = l.call(commands::logout_brindlemoor, "logout_brindlemoor");
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->is_null());
  running.join();
  // Shows that the renewal did take place, without which the empty records below would prove
  // nothing.
  EXPECT_EQ(l.accounts.refresh_calls(), 1);
  EXPECT_EQ(l.stored(), StoredTokens{});
  EXPECT_EQ(l.on_disk(), StoredTokens{});

  // Logout while signed out still writes the three nulls.
  std::filesystem::remove(l.app->state_file);
  // The file was removed first, so finding it again proves that this logout wrote it.
  ASSERT_TRUE(l.call(commands::logout_brindlemoor, "logout_brindlemoor"));
  EXPECT_NE(read_file(l.app->state_file).find(R"("refreshToken": null)"), std::string::npos);
}
