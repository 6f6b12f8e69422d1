#include <gtest/gtest.h>

#include "auth/gallery.hpp"
#include "auth/tokens.hpp"
#include "fakes/file_server.hpp"
#include "fakes/gallery_fake.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::auth;
using namespace bm::test;

namespace {

// The fixed clock handed to TokenHome. The stored token expires at kNow + 3600, an hour ahead of
// it, so a renewal seen in these tests comes from a 401 and not from expiry.
constexpr int64_t kNow = 1'800'000'000;

// A signed-in player, the account service and the gallery's routes.
struct Bench {
  TempDir dir;
  FakeAccountService accounts;
  // Built from accounts, so it has to be declared after it: members are initialised in declaration
  // order.
  FakeGallery gallery{accounts};
  Guarded<PersistedState> state;
  RenewalLedger ledger;
  // Holds pointers to state and ledger, which are members of the same Bench, so a Bench must stay
  // where it was built.
  TokenHome home;
  FakeAccountService::Pair pair;

  Bench() {
    home = TokenHome{&state, dir / "state.json", &ledger, accounts.base(), [] { return kNow; }};
    pair = accounts.issue();
    // The gallery address gets two trailing slashes. The delete test compares whole targets such
    // as /api/launcher/screenshots/42, so the calls have to drop both slashes before they append a
    // path.
    auto s = state.lock();
    (*s)->settings.mcAuthUrl = gallery.base() + "//";
    (*s)->tokens = StoredTokens{pair.access, pair.refresh, kNow + 3600};
  }
  WorkCopy work() { return *copy_work(state); }
};

}  // namespace

TEST(Gallery, FetchPassesTheAnswerThrough) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string expected;  // the value written out, or the error's start
    bool ok;
  };
  // The body decides the outcome, not the status: the 503 row returns its error object as a value,
  // while the 200 row with an empty body fails. In the second row d appears twice, as 1 and then
  // 3; the dump keeps 3 and puts c before d.
  const Case cases[] = {
      {"items", 200, R"({"items":[{"id":"7","imageUrl":"http://x/7","createdAt":5}]})",
       R"({"items":[{"createdAt":5,"id":"7","imageUrl":"http://x/7"}]})", true},
      {"keys sorted, last of a repeated key wins", 200, R"({"z":1,"items":[],"a":{"d":1,"c":2,"d":3}})",
       R"({"a":{"c":2,"d":3},"items":[],"z":1})", true},
      {"error object of any status", 503, R"({"error":"Галерея на обслуживании"})",
       R"({"error":"Галерея на обслуживании"})", true},
      {"a bare array", 200, "[1,2]", "[1,2]", true},
      {"not JSON", 500, "<html>oops</html>", "Ошибка разбора галереи: ", false},
      {"empty body", 200, "", "Ошибка разбора галереи: ", false},
      {"nested too deep", 200, std::string(200, '[') + std::string(200, ']'),
       "Ошибка разбора галереи: nesting deeper than", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Bench for each case keeps a scripted answer from reaching the next one.
    Bench b;
    b.gallery.script("GET /api/gallery", c.status, c.body);
    auto value = get_gallery_task(b.work().settings.mcAuthUrl);
    if (c.ok) {
      ASSERT_TRUE(value) << value.error();
      EXPECT_EQ(value->dump(), c.expected);
    } else {
      ASSERT_FALSE(value);
      // Only the start is compared, because the text after it depends on how parsing failed.
      EXPECT_TRUE(value.error().starts_with(c.expected)) << value.error();
    }
  }
}

// An answer whose head arrived but whose body did not arrive whole is unreadable, not unreachable.
TEST(Gallery, BodyCutShortTimedOutOrTooLong) {
  const std::string body = R"({"items":[]})";
  struct Case {
    const char* name;
    FileReply reply;
  } cases[] = {
      {"cut short", {.body = body, .cut_after = 5}},
      {"stalled until the time limit", {.body = body, .cut_after = 5, .stall = true}},
      {"longer than an answer may be", {.body = std::string(5 << 20, ' ') + body}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server;
    server.script("/api/gallery", {c.reply});
    auto value = fetch_gallery(server.url(""));
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.error().starts_with("Ошибка разбора галереи: ")) << value.error();
  }
}

TEST(Gallery, FetchWithoutServerOrBadAddress) {
  // Relies on nothing listening on port 1. A text that is no URL comes back under the same prefix,
  // as an error value.
  auto down = fetch_gallery("http://127.0.0.1:1");
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Галерея недоступна: ")) << down.error();
  auto bad = fetch_gallery("not a url");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Галерея недоступна: ")) << bad.error();
}

TEST(Gallery, UploadSendsTheArgumentsUnchanged) {
  Bench b;
  auto work = b.work();
  auto value = upload_screenshot_task(work, b.home, "QUJD", "", false);
  ASSERT_TRUE(value) << value.error();
  auto uploads = b.gallery.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].body, R"({"caption":"","imageBase64":"QUJD","publishToGallery":false})");
  EXPECT_EQ(uploads[0].token, b.pair.access);
  EXPECT_TRUE((*value)["item"]["imageUrl"].get<std::string>().starts_with(b.gallery.base() + "/img/"));
  EXPECT_TRUE(b.gallery.items().empty());  // a link only, not published

  // The spaces around the caption must reach the service untrimmed. This is the second entry in
  // the fake's log, hence index 1 below, and the only one that adds a gallery item.
  auto published = upload_screenshot_task(work, b.home, "QUJD", "  моя база ", true);
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(b.gallery.uploads()[1].body, R"({"caption":"  моя база ","imageBase64":"QUJD","publishToGallery":true})");
  ASSERT_EQ(b.gallery.items().size(), 1u);
}

TEST(Gallery, UploadAndDeleteAnswers) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool ok;
    const char* expected;  // value dump or error text
  };
  // An unreadable body acts like an object holding the fixed error text: with 200 that object is
  // the value, with 502 its text becomes the error. A string under error is passed on even when
  // empty; the number 5 is not a string, so the call's own fixed text is used.
  const Case cases[] = {
      {"200 not JSON", 200, "done", true, R"({"error":"Некорректный ответ сервера"})"},
      {"200 empty", 200, "", true, R"({"error":"Некорректный ответ сервера"})"},
      {"403 with an error text", 403, R"({"error":"Только автор может удалить"})", false, "Только автор может удалить"},
      {"403 with an empty error text", 403, R"({"error":""})", false, ""},
      {"500 with a number as error", 500, R"({"error":5})", false, nullptr},
      {"502 HTML", 502, "<html></html>", false, "Некорректный ответ сервера"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool upload : {true, false}) {
      SCOPED_TRACE(upload ? "upload" : "delete");
      Bench b;
      // The scripted delete route carries no id, yet it answers the request for id 9 made below.
      b.gallery.script(upload ? "POST /api/launcher/screenshots" : "DELETE /api/launcher/screenshots", c.status,
                       c.body);
      auto work = b.work();
      auto value = upload ? upload_screenshot_task(work, b.home, "QUJD", "c", true)
                          : delete_gallery_screenshot_task(work, b.home, "9");
      const std::string fixed = upload ? "Не удалось загрузить скриншот" : "Не удалось удалить скриншот";
      if (c.ok) {
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(value->dump(), c.expected);
      } else {
        ASSERT_FALSE(value);
        // A null expectation selects the text that differs between upload and delete; it must be
        // tested first, since a std::string cannot be built from null.
        EXPECT_EQ(value.error(), c.expected ? std::string(c.expected) : fixed);
      }
    }
  }
}

TEST(Gallery, DeleteSendsOneEncodedSegment) {
  // Letters, digits and - _ . ~ stay as they are, and other bytes of the UTF-8 text become % and
  // two hex digits. A slash turns into %2F, so ../../skin remains one segment and cannot climb to
  // another route; the percent sign itself becomes %25.
  const std::pair<std::string, std::string> cases[] = {
      {"42", "/api/launcher/screenshots/42"},
      {"a/b?c#d", "/api/launcher/screenshots/a%2Fb%3Fc%23d"},
      {"../../skin", "/api/launcher/screenshots/..%2F..%2Fskin"},
      {"...", "/api/launcher/screenshots/..."},
      {"100%", "/api/launcher/screenshots/100%25"},
      {"снимок 1", "/api/launcher/screenshots/%D1%81%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA%201"},
      {"a-b_c.d~e", "/api/launcher/screenshots/a-b_c.d~e"},
  };
  Bench b;
  auto work = b.work();
  for (const auto& [id, target] : cases) {
    SCOPED_TRACE(id);
    auto value = delete_gallery_screenshot_task(work, b.home, id);
    ASSERT_FALSE(value);  // the fake knows none of these ids
    EXPECT_EQ(value.error(), "Скриншот не найден");
    EXPECT_EQ(b.gallery.delete_targets().back(), target);
  }
  // One Bench serves the whole loop, so equal counts show that each id led to exactly one request
  // and that a "not found" answer is not retried.
  EXPECT_EQ(b.gallery.delete_targets().size(), std::size(cases));
}

TEST(Gallery, DeleteRefusesDotSegmentsWithoutARequest) {
  Bench b;
  auto work = b.work();
  // Encoding leaves dots alone, so "." and ".." would still act as path steps, and an empty id
  // would address the collection itself. These three are refused before sending, whereas "..."
  // above is an ordinary id.
  for (const std::string id : {"", ".", ".."}) {
    SCOPED_TRACE(id);
    auto value = delete_gallery_screenshot_task(work, b.home, id);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "Не удалось удалить скриншот");
  }
  EXPECT_TRUE(b.gallery.delete_targets().empty());
}

TEST(Gallery, DeletesOwnItemAndRetriesAfterA401) {
  Bench b;
  b.gallery.add_item("own-1", "Steve");
  // The scripted 401 serves one request. The retry then reaches the fake's normal handling, which
  // removes the item and answers ok.
  b.gallery.script("DELETE /api/launcher/screenshots", 401, R"({"error":"expired"})");
  auto work = b.work();
  auto value = delete_gallery_screenshot_task(work, b.home, "own-1");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"({"ok":true})");
  EXPECT_EQ(b.accounts.refresh_calls(), 1);
  EXPECT_NE(work.tokens.accessToken, std::optional(b.pair.access));  // the renewed record goes back
  EXPECT_TRUE(b.gallery.items().empty());
}

TEST(Gallery, NoTokenSendsNothing) {
  Bench b;
  (*b.state.lock())->tokens = StoredTokens{};
  // Copied after the tokens were cleared; an earlier copy would still carry the pair and the calls
  // would go out.
  auto work = b.work();
  auto up = upload_screenshot_task(work, b.home, "QUJD", "", false);
  auto del = delete_gallery_screenshot_task(work, b.home, "1");
  ASSERT_FALSE(up);
  ASSERT_FALSE(del);
  EXPECT_EQ(up.error(), "Требуется вход через Brindlemoor");
  EXPECT_EQ(del.error(), "Требуется вход через Brindlemoor");
  EXPECT_TRUE(b.gallery.uploads().empty());
  EXPECT_TRUE(b.gallery.delete_targets().empty());
}
