// The five screenshot and gallery commands through the headless host, against
// a game folder in a temp folder and the loopback gallery.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/net/endpoints.hpp"
#include "common/text/base64.hpp"
#include "fakes/gallery_fake.hpp"
#include "fakes/headless_process.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Members initialise in declaration order, and the set-up depends on it: the gallery needs the
// account service, which also issues the token pair, and both paths hang off the temp folder. The
// host is destroyed before all of these, while its folder and the fakes still exist.
struct Launcher {
  TempDir home;
  FakeAccountService accounts;
  FakeGallery gallery{accounts};
  FakeAccountService::Pair pair = accounts.issue();
  fs::path game = home / "game";
  fs::path state_file = home / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json";
  std::unique_ptr<HeadlessProcess> host;
  int next = 1;

  // The saved state and the endpoint overrides have to be on disk before the process is created,
  // which is why the host comes last.
  explicit Launcher(bool signed_in = true) {
    PersistedState st;
    st.settings = default_launcher_settings(default_endpoints());
    st.settings.gameDir = game.string();
    // The extra slash tests joining: the delete target recorded later begins with a single slash.
    st.settings.mcAuthUrl = gallery.base() + "/";
    // Read as Unix seconds this expiry falls in 2096, so a renewal comes from a rejected token and
    // not from the clock.
    if (signed_in) st.tokens = StoredTokens{pair.access, pair.refresh, 4'000'000'000};
    EXPECT_TRUE(save_persisted_state(st, state_file));
    write_file(home / "endpoints.json", Json{{"tokenBase", accounts.base()}}.dump());
    host = std::make_unique<HeadlessProcess>(home.path(), home / "endpoints.json");
  }

  // Each request takes a fresh id and waits for the reply with that id. A missing reply becomes an
  // ordinary failed answer, so no empty optional is dereferenced.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    int id = next++;
    host->send(id, cmd, args);
    auto r = host->reply(id);
    return r ? *r : Json{{"ok", false}, {"error", "no reply"}};
  }
  StoredTokens stored() { return load_persisted_state(state_file, default_endpoints()).tokens; }
};

// The time is set after the write, since writing would move it again. Whole seconds keep the
// listed value exact: 1'700'000'000 s becomes modifiedAtMs 1700000000000.
void picture(const fs::path& p, const std::string& bytes, int64_t sec) {
  write_file(p, bytes);
  timespec t[2] = {{sec, 0}, {sec, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), t, 0);
}

}  // namespace

TEST(ScreenshotCommands, LocalListAndPictures) {
  Launcher run;
  Json empty = run.call("list_local_screenshots");
  ASSERT_EQ(empty["ok"], true) << empty.dump();
  EXPECT_EQ(empty["value"], Json::array());  // no screenshots folder yet

  fs::create_directories(run.game / "screenshots" / "sub.png");
  picture(run.game / "screenshots" / "old.PNG", "png bytes", 1'600'000'000);
  picture(run.game / "screenshots" / "new.jpeg", "jpeg", 1'700'000'000);
  // Has the latest time of the three, so it would head the list if extensions were not checked.
  picture(run.game / "screenshots" / "notes.txt", "x", 1'800'000'000);
  write_file(run.home / "secret.txt", "not for the page");
  // Newest comes first, and extensions match in either case. The raw line is compared because a
  // parsed object sorts its keys and would hide the order filename, sizeBytes, modifiedAtMs.
  Json list = run.call("list_local_screenshots");
  ASSERT_EQ(list["ok"], true) << list.dump();
  // As written by the host, in the record's own key order.
  EXPECT_NE(run.host->raw_lines().back().find(
                R"("value":[{"filename":"new.jpeg","sizeBytes":4,"modifiedAtMs":1700000000000},)"
                R"({"filename":"old.PNG","sizeBytes":9,"modifiedAtMs":1600000000000}])"),
            std::string::npos)
      << run.host->raw_lines().back();

  Json png = run.call("read_local_screenshot", {{"filename", "old.PNG"}});
  EXPECT_EQ(png["value"], "data:image/png;base64," + base64::encode("png bytes"));
  // Reading does not filter by extension as the list does: this .txt is served and labelled
  // image/jpeg.
  Json other = run.call("read_local_screenshot", {{"filename", "notes.txt"}});
  EXPECT_EQ(other["value"], "data:image/jpeg;base64," + base64::encode("x"));

  // The first six names fail on their text: two dots in a row, even inside shot..png, a backslash,
  // a colon or a NUL. The NUL name needs its explicit length of 12 (7 + 1 + 4), or it would end at
  // old.PNG, which is a valid name. The last two pass the name check and fail at the file.
  const std::pair<Json, std::string> refused[] = {
      {Json{{"filename", "../../secret.txt"}}, "Некорректное имя файла"},
      {Json{{"filename", "sub.png/../../../secret.txt"}}, "Некорректное имя файла"},
      {Json{{"filename", "sub\\x.png"}}, "Некорректное имя файла"},
      {Json{{"filename", "C:secret.txt"}}, "Некорректное имя файла"},
      {Json{{"filename", "shot..png"}}, "Некорректное имя файла"},
      {Json{{"filename", std::string("old.PNG\0.txt", 12)}}, "Некорректное имя файла"},
      {Json{{"filename", "gone.png"}}, "Не удалось прочитать скриншот: No such file or directory (os error 2)"},
      {Json{{"filename", "sub.png"}}, "Не удалось прочитать скриншот: not a regular file"},
  };
  for (const auto& [args, text] : refused) {
    SCOPED_TRACE(args.dump());
    Json r = run.call("read_local_screenshot", args);
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["error"], text);
  }
  // Arguments of the wrong type are refused before anything is read.
  for (const Json& args : {Json::object(), Json{{"filename", 5}}}) {
    Json r = run.call("read_local_screenshot", args);
    EXPECT_EQ(r["ok"], false);
    EXPECT_TRUE(r["error"].get<std::string>().starts_with("invalid args `filename` for command `read_local_screenshot`"))
        << r.dump();
  }
  EXPECT_EQ(run.host->finish(), 0);
}

TEST(ScreenshotCommands, GalleryUploadAndDelete) {
  Launcher run;
  run.gallery.add_item("7", "Alex", "Ферма");
  Json gallery = run.call("get_gallery");
  ASSERT_EQ(gallery["ok"], true) << gallery.dump();
  ASSERT_EQ(gallery["value"]["items"].size(), 1u);
  EXPECT_EQ(gallery["value"]["items"][0]["authorName"], "Alex");

  Json link = run.call("upload_screenshot", {{"imageBase64", "UklGRg=="}, {"caption", ""}, {"publishToGallery", false}});
  ASSERT_EQ(link["ok"], true) << link.dump();
  EXPECT_TRUE(link["value"]["item"]["imageUrl"].get<std::string>().starts_with(run.gallery.base() + "/img/"));
  EXPECT_EQ(run.gallery.uploads().back().body, R"({"caption":"","imageBase64":"UklGRg==","publishToGallery":false})");
  EXPECT_EQ(run.gallery.uploads().back().token, run.pair.access);

  // A rejected token: one renewal, one retry, and the new record is stored.
  run.accounts.revoke_access(run.pair.access);
  Json published = run.call("upload_screenshot", {{"imageBase64", "UklGRg=="}, {"caption", "База"}, {"publishToGallery", true}});
  ASSERT_EQ(published["ok"], true) << published.dump();
  EXPECT_EQ(run.accounts.refresh_calls(), 1);
  // Read back from disk. The last upload must carry this same token, so what was stored is what
  // the retry used.
  StoredTokens renewed = run.stored();
  EXPECT_NE(renewed.accessToken, std::optional(run.pair.access));
  EXPECT_EQ(run.gallery.uploads().back().token, renewed.accessToken.value_or(""));
  const std::string own = published["value"]["item"]["id"];
  // The seeded item plus the published one; the first upload had publishToGallery false and got a
  // link without being listed.
  EXPECT_EQ(run.call("get_gallery")["value"]["items"].size(), 2u);

  Json refused = run.call("delete_gallery_screenshot", {{"id", "7"}});
  EXPECT_EQ(refused["error"], "Можно удалять только свои скриншоты");
  // The id has to stay one path segment, so /, ? and # travel as %2F, %3F and %23. Unescaped, ?c
  // would start a query and #d would be a fragment.
  Json odd = run.call("delete_gallery_screenshot", {{"id", "a/b?c#d"}});
  EXPECT_EQ(odd["error"], "Скриншот не найден");
  EXPECT_EQ(run.gallery.delete_targets().back(), "/api/launcher/screenshots/a%2Fb%3Fc%23d");
  // Percent-encoding leaves dots as they are, so this id would still mean the parent path and is
  // refused locally. The two recorded targets belong to 7 and a/b?c#d.
  Json dots = run.call("delete_gallery_screenshot", {{"id", ".."}});
  EXPECT_EQ(dots["error"], "Не удалось удалить скриншот");
  EXPECT_EQ(run.gallery.delete_targets().size(), 2u);  // ".." never left the launcher
  Json number = run.call("delete_gallery_screenshot", {{"id", 7}});
  EXPECT_EQ(number["ok"], false);
  EXPECT_TRUE(number["error"].get<std::string>().starts_with("invalid args `id`")) << number.dump();

  Json deleted = run.call("delete_gallery_screenshot", {{"id", own}});
  ASSERT_EQ(deleted["ok"], true) << deleted.dump();
  EXPECT_EQ(deleted["value"], (Json{{"ok", true}}));
  EXPECT_EQ(run.call("get_gallery")["value"]["items"].size(), 1u);

  // The gallery's own error answer passes through; a page that is not JSON does not.
  run.gallery.script("GET /api/gallery", 503, R"({"error":"Галерея на обслуживании"})");
  // Despite status 503 the JSON answer arrives as a value, with its text under value.error; the
  // HTML page below fails the call itself.
  EXPECT_EQ(run.call("get_gallery")["value"], (Json{{"error", "Галерея на обслуживании"}}));
  run.gallery.script("GET /api/gallery", 502, "<html>Bad gateway</html>");
  Json broken = run.call("get_gallery");
  EXPECT_TRUE(broken["error"].get<std::string>().starts_with("Ошибка разбора галереи: ")) << broken.dump();
  EXPECT_EQ(run.host->finish(), 0);
}

TEST(ScreenshotCommands, SignedOutSeesTheGalleryButCannotUpload) {
  Launcher run(false);
  run.gallery.add_item("1", "Alex");
  EXPECT_EQ(run.call("get_gallery")["value"]["items"].size(), 1u);
  Json up = run.call("upload_screenshot", {{"imageBase64", "QQ=="}, {"caption", "x"}, {"publishToGallery", true}});
  EXPECT_EQ(up["error"], "Требуется вход через Brindlemoor");
  Json del = run.call("delete_gallery_screenshot", {{"id", "1"}});
  EXPECT_EQ(del["error"], "Требуется вход через Brindlemoor");
  // Arguments are checked before the sign-in: this call is signed out as well, yet it reports the
  // missing flag.
  Json bad = run.call("upload_screenshot", {{"imageBase64", "QQ=="}, {"caption", "x"}});
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("invalid args `publishToGallery`")) << bad.dump();
  EXPECT_TRUE(run.gallery.uploads().empty());
  EXPECT_EQ(run.host->finish(), 0);
}
