/*
 * Runs the upload, reset and import skin tasks against fakes of the account service and the
 * launcher API, and checks what they return, what they send and what becomes of the tokens. A test
 * sets up `Signed`, scripts answers for a route, takes a work copy of the shared state and runs a
 * task on it through `Signed::run`. It then compares the result with the calls the fakes recorded
 * and with the tokens in the copy, the state and state.json. The state has to be ready before the
 * copy is taken, because later changes do not reach the copy.
 */
#include <gtest/gtest.h>

#include "auth/skin_calls.hpp"
#include "fakes/signin_fakes.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;

namespace {

enum class Skin { Upload, Reset, Import };
// Gives the key under which the fake API scripts and records a call. Upload and reset share one
// path, so the reset key carries the method in front to keep their answers and counts apart.
const char* route(Skin s) {
  switch (s) {
    case Skin::Upload: return "/api/launcher/skin";
    case Skin::Reset: return "DELETE /api/launcher/skin";
    case Skin::Import: return "/api/launcher/skin/import";
  }
  return "";
}

// A signed-in work copy against the fakes, as a skin command hands it over.
struct Signed {
  // The order of the members matters, since they are initialised from top to bottom: `api` needs
  // `accounts`, and `home` takes the addresses of `state` and `ledger`. Those addresses also mean
  // that a copied `Signed` would still point into the first one.
  TempDir dir;
  FakeAccountService accounts;
  FakeLauncherApi api{accounts};
  Guarded<PersistedState> state;
  RenewalLedger ledger;
  // The last field, the clock, stays empty: the record stored below has no expiry time to compare
  // with it.
  TokenHome home{&state, dir / "state.json", &ledger, accounts.base(), {}};
  FakeAccountService::Pair pair = accounts.issue();

  // Passing false leaves out the refresh token, so a 401 cannot be answered with a renewal.
  explicit Signed(bool with_refresh = true) {
    // The lock is held to the end of the constructor. The two extra slashes on the address check
    // how the tasks join it with a path, since the tests look the calls up under the plain route.
    auto s = state.lock();
    (*s)->settings.mcAuthUrl = api.base() + "//";
    (*s)->tokens = {pair.access, with_refresh ? std::optional(pair.refresh) : std::nullopt, std::nullopt};
  }

  // `work` comes in by reference, so the caller can see renewed tokens in it after the call.
  Result<json::Json> run(Skin skin, WorkCopy& work) {
    switch (skin) {
      case Skin::Upload: return upload_skin_task(work, home, "iVBORw0KGgo=", "slim");
      case Skin::Reset: return delete_skin_task(work, home);
      case Skin::Import: return import_skin_by_username_task(work, home, "Notch");
    }
    return fail("?");
  }
};

}  // namespace

// Every skin call against every kind of answer: the JSON passed on, or the text.
TEST(SkinCalls, AnswerTable) {
  struct Case {
    int status;
    std::string body;
    std::string upload, reset, import;  // "=" + compact JSON for an answer, else the error (its start for "Ошибка ответа: ")
  };
  // Import treats an unreadable body in two ways. With 200 or 204 the task succeeds and hands on
  // this object; with 404 or 502 the same text is the error of a failed task.
  const std::string bad_import = R"(={"error":"Некорректный ответ сервера"})";
  // In the 403 rows an empty `error` string is passed on as it is, while an `error` that is no
  // string gives way to the task's own text. The unreadable bodies make upload and reset fail with
  // a parse error whatever the status.
  const Case cases[] = {
      {200, R"({"skinUrl":"https://t/s.png","skinModel":"slim","importedFrom":"Notch"})",
       R"(={"importedFrom":"Notch","skinModel":"slim","skinUrl":"https://t/s.png"})",
       R"(={"importedFrom":"Notch","skinModel":"slim","skinUrl":"https://t/s.png"})",
       R"(={"importedFrom":"Notch","skinModel":"slim","skinUrl":"https://t/s.png"})"},
      {200, "", "Ошибка ответа: ", "Ошибка ответа: ", bad_import},
      {204, "", "Ошибка ответа: ", "Ошибка ответа: ", bad_import},
      {403, R"({"error":""})", "", "", ""},
      {403, R"({"error":{"text":"x"}})", "Не удалось загрузить скин", "Не удалось сбросить скин",
       "Не удалось импортировать скин"},
      {404, R"({"error":"Игрок не найден"})", "Игрок не найден", "Игрок не найден", "Игрок не найден"},
      {404, "<html><body>Not Found</body></html>", "Ошибка ответа: ", "Ошибка ответа: ", "Некорректный ответ сервера"},
      {502, "<html>Bad Gateway</html>", "Ошибка ответа: ", "Ошибка ответа: ", "Некорректный ответ сервера"},
  };
  // One bench serves all 24 runs, so the refresh count after the loop covers them together.
  Signed s;
  for (Skin skin : {Skin::Upload, Skin::Reset, Skin::Import}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(route(skin)) + " " + std::to_string(c.status) + " " + c.body);
      // A scripted answer serves one call, so it has to be queued again for each run.
      s.api.script(route(skin), c.status, c.body);
      auto work = copy_work(s.state);
      auto r = s.run(skin, *work);
      const std::string& want = skin == Skin::Upload ? c.upload : skin == Skin::Reset ? c.reset : c.import;
      if (want.starts_with("=")) {
        ASSERT_TRUE(r) << r.error();
        // The dump has its members sorted: the first row is sent with `skinUrl` in front and
        // expected with `importedFrom` in front.
        EXPECT_EQ(json::dump_compact(*r), want.substr(1));
      } else if (want == "Ошибка ответа: ") {
        ASSERT_FALSE(r);
        // The parser's own message follows the prefix. Its wording is not fixed here, only that
        // there is some.
        EXPECT_TRUE(r.error().starts_with(want) && r.error().size() > want.size()) << r.error();
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), want);
      }
      EXPECT_EQ(work->tokens, (*s.state.lock())->tokens);  // nothing renewed
    }
  }
  EXPECT_EQ(s.accounts.refresh_calls(), 0);
  for (Skin skin : {Skin::Upload, Skin::Reset, Skin::Import}) {
    for (const auto& token : s.api.tokens_seen(route(skin))) EXPECT_EQ(token, s.pair.access);
  }
}

// The bytes each call sends: members sorted, strings as given, the picture
// left out when empty, no body for the reset.
TEST(SkinCalls, RequestBodies) {
  Signed s;
  auto work = copy_work(s.state);
  ASSERT_TRUE(upload_skin_task(*work, s.home, "iVBORw0KGgo=", "slim"));
  // An empty picture drops the `pngBase64` member instead of sending it as an empty string.
  ASSERT_TRUE(upload_skin_task(*work, s.home, "", "default"));
  ASSERT_TRUE(delete_skin_task(*work, s.home));
  s.api.set_texture("mojang.png", "\x89PNG");
  // The spaces around the name have to arrive unchanged, so trimming it on this side would break
  // the expected body.
  ASSERT_TRUE(import_skin_by_username_task(*work, s.home, " Notch_1 "));
  EXPECT_EQ(s.api.bodies("/api/launcher/skin"),
            (std::vector<std::string>{R"({"model":"slim","pngBase64":"iVBORw0KGgo="})", R"({"model":"default"})"}));
  // A list with one empty string means the call was made without a body; an empty list would mean
  // no call at all.
  EXPECT_EQ(s.api.bodies("DELETE /api/launcher/skin"), std::vector<std::string>{""});
  EXPECT_EQ(s.api.bodies("/api/launcher/skin/import"), std::vector<std::string>{R"({"username":" Notch_1 "})"});
}

// 401: one renewal, the same call again with the new token, the renewed
// record in the work copy, AppState and state.json; a second 401 is final.
TEST(SkinCalls, RenewalAfter401) {
  for (Skin skin : {Skin::Upload, Skin::Reset, Skin::Import}) {
    for (bool second_401 : {false, true}) {
      SCOPED_TRACE(std::string(route(skin)) + (second_401 ? " twice" : " once"));
      // Built anew for each of the six runs, because a renewal changes the tokens and the
      // counters.
      Signed s;
      s.api.set_texture("mojang.png", "\x89PNG");
      s.api.script(route(skin), 401, R"({"error":"token gone"})");
      // Without this second script the repeated call gets the fake's normal answer and succeeds.
      if (second_401) s.api.script(route(skin), 401, "");
      auto work = copy_work(s.state);
      auto r = s.run(skin, *work);
      EXPECT_EQ(s.accounts.refresh_calls(), 1);
      auto seen = s.api.tokens_seen(route(skin));
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[0], s.pair.access);
      EXPECT_NE(seen[1], s.pair.access);
      EXPECT_EQ(work->tokens.accessToken, seen[1]);
      if (second_401) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Сессия Brindlemoor истекла");
      } else {
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->contains("skinModel")) << json::dump_compact(*r);
      }
      // Holds after a second 401 too: the renewal worked, so its record is kept although the skin
      // call failed.
      EXPECT_EQ((*s.state.lock())->tokens, work->tokens);
      // `Signed` never writes state.json itself, so a readable file here comes from the renewal.
      auto saved = parse_persisted_state(read_file(s.home.state_file));
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(saved->tokens, work->tokens);
    }
  }
}

TEST(SkinCalls, NoTokenNoRefreshAndNoAnswer) {
  {
    Signed s(false);
    (*s.state.lock())->tokens = {};
    for (Skin skin : {Skin::Upload, Skin::Reset, Skin::Import}) {
      auto work = copy_work(s.state);
      auto r = s.run(skin, *work);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Требуется вход через Brindlemoor");
      // The missing token is noticed before anything is sent.
      EXPECT_EQ(s.api.calls(route(skin)), 0);
    }
  }
  {
    Signed s(false);  // 401 without a refresh token: no renewal, no second call
    for (Skin skin : {Skin::Upload, Skin::Reset, Skin::Import}) {
      s.api.script(route(skin), 401, "");
      auto work = copy_work(s.state);
      auto r = s.run(skin, *work);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Сессия Brindlemoor истекла");
      EXPECT_EQ(s.api.calls(route(skin)), 1);
    }
    EXPECT_EQ(s.accounts.refresh_calls(), 0);
  }
  {
    Signed s;  // the renewal itself refused
    s.accounts.set_refresh_status(400);
    s.api.script(route(Skin::Import), 401, "");
    auto work = copy_work(s.state);
    auto r = s.run(Skin::Import, *work);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Сессия Brindlemoor истекла, войдите повторно");
    // Without a new token there is nothing to repeat the call with, so the count stays at one.
    EXPECT_EQ(s.api.calls(route(Skin::Import)), 1);
  }
  {
    // Nothing is expected to listen on port 1, so the connection itself fails and each task puts
    // its own prefix before the transport message.
    Signed s;
    (*s.state.lock())->settings.mcAuthUrl = "http://127.0.0.1:1/";
    const std::pair<Skin, std::string> texts[] = {{Skin::Upload, "Ошибка загрузки скина: "},
                                                  {Skin::Reset, "Ошибка сброса скина: "},
                                                  {Skin::Import, "Ошибка импорта скина: "}};
    for (const auto& [skin, text] : texts) {
      auto work = copy_work(s.state);
      auto r = s.run(skin, *work);
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(text) && r.error().size() > text.size()) << r.error();
    }
  }
}
