/*
 * Checks how manifest text becomes a typed manifest, how the optional-mod list is written back as
 * text, and how a manifest is fetched over HTTP. The parsing tests start from one accepted
 * manifest, edit a copy and hand the dumped text to parse_manifest, so a changed result can be
 * traced to the edit. The fetching test runs against a loopback server and compares the error text
 * each caller gets when the connection, the status or the body fails. A new field or rule usually
 * needs both a row in the table and a check of the value it reads as.
 */
#include "minecraft/manifest.hpp"

#include <gtest/gtest.h>

#include "fakes/file_server.hpp"

namespace bm::minecraft {
namespace {

using json::Json;

// The accepted baseline in full object form. Several tests lean on its details: sha256 of
// authlibInjector is null, the mod has no version, and the second file names the mod "jm".
// Changing one of these alters what the later checks prove.
Json valid_manifest() {
  return Json::parse(R"({
    "minecraftVersion": "1.7.10",
    "forgeVersion": "10.13.4.1614",
    "yggdrasilUrl": "https://h/api/yggdrasil",
    "filesBaseUrl": "https://h/files",
    "serverHost": "play.h",
    "serverPort": 25565,
    "authlibInjector": {"path": "authlib/authlib-injector.jar", "urlPath": "authlib.jar", "sha256": null,
                        "fallbackUrl": "https://h/authlib.jar"},
    "optionalMods": [{"id": "jm", "name": "JourneyMap", "defaultEnabled": true, "conflictsWith": ["vm"]}],
    "files": [{"path": "mods/a.jar", "urlPath": "mods/a.jar", "sha256": "00", "category": "mod"},
              {"path": "mods/jm.jar", "urlPath": "mods/jm.jar", "sha256": "11", "category": "optional_mod",
               "optionalModId": "jm"}]
  })");
}

// Parses a new baseline on each call, so an edit made for one row can't leak into the next. The
// result is text because parse_manifest has to see the same form as a server's answer.
std::string with(const std::function<void(Json&)>& change) {
  Json j = valid_manifest();
  change(j);
  return j.dump();
}

TEST(Manifest, ReadingRules) {
  const std::string base = valid_manifest().dump();
  struct Case {
    const char* what;
    std::string body;
    bool valid;
  };
  // Rows built by with() differ from the accepted baseline only by their edit. The port rows fix
  // the range and the type: 65535 passes, 70000 and -1 fail, and 25565.0 fails although its value
  // is whole, because the text is not an integer.
  const Case cases[] = {
      {"full object form", base, true},
      {"no optionalMods", with([](Json& j) { j.erase("optionalMods"); }), true},
      {"no forgeVersion", with([](Json& j) { j.erase("forgeVersion"); }), true},
      {"null forgeVersion", with([](Json& j) { j["forgeVersion"] = nullptr; }), true},
      {"null optionalModId", with([](Json& j) { j["files"][1]["optionalModId"] = nullptr; }), true},
      {"unknown keys of any type", with([](Json& j) { j["extra"] = {{"x", {1, 2}}}; j["files"][0]["n"] = nullptr; }),
       true},
      {"white space after the root", base + " \t\r\n", true},
      {"port bounds", with([](Json& j) { j["serverPort"] = 65535; }), true},
      {"array forms inside",
       with([](Json& j) {
         // Array forms are read by position: path, urlPath, sha256, fallbackUrl. Null is accepted
         // in the two middle places, as it is in the object form.
         j["authlibInjector"] = Json::array({"a.jar", nullptr, nullptr, "https://h/a.jar"});
         // The fifth place is the optional mod's id and may be left off, so four and five elements
         // pass while the later rows with three and six fail.
         j["files"] = Json::array({Json::array({"mods/a.jar", "a.jar", "00", "mod"}),
                                   Json::array({"mods/b.jar", "b.jar", "11", "optional_mod", "jm"})});
         // Two elements, id and name, are the shortest accepted mod. The places left off take
         // their defaults, and the row with one element fails.
         j["optionalMods"] = Json::array({Json::array({"jm", "JourneyMap"})});
       }),
       true},
      {"whole manifest as an array",
       R"(["1.7.10", null, "y", "f", "h", 1, ["a.jar", null, null, "u"], [], []])", true},

      {"no authlibInjector", with([](Json& j) { j.erase("authlibInjector"); }), false},
      {"no files", with([](Json& j) { j.erase("files"); }), false},
      {"null files", with([](Json& j) { j["files"] = nullptr; }), false},
      {"null optionalMods", with([](Json& j) { j["optionalMods"] = nullptr; }), false},
      {"null mod version", with([](Json& j) { j["optionalMods"][0]["version"] = nullptr; }), false},
      {"fractional port", with([](Json& j) { j["serverPort"] = 25565.0; }), false},
      {"negative port", with([](Json& j) { j["serverPort"] = -1; }), false},
      {"port above u16", with([](Json& j) { j["serverPort"] = 70000; }), false},
      {"port as text", with([](Json& j) { j["serverPort"] = "25565"; }), false},
      {"key differing in case", with([](Json& j) {
         // Copy first, erase second: once the key is gone, reading it through operator[] would
         // insert a null and the row would no longer test letter case alone.
         j["MinecraftVersion"] = j["minecraftVersion"];
         j.erase("minecraftVersion");
       }),
       false},
      {"repeated key", "{\"minecraftVersion\":\"1.7.10\"," + base.substr(1), false},
      {"no files listed", with([](Json& j) { j["files"] = Json::array(); }), true},
      {"second value after the root", base + " {}", false},
      {"other character after the root", base + "x", false},
      {"manifest array of eight", R"(["1.7.10", null, "y", "f", "h", 1, ["a", null, null, "u"], []])", false},
      {"manifest array of ten", R"(["1.7.10", null, "y", "f", "h", 1, ["a", null, null, "u"], [], [], 1])", false},
      {"file array of three", with([](Json& j) { j["files"] = Json::array({Json::array({"a", "b", "c"})}); }), false},
      {"file array of six",
       with([](Json& j) { j["files"] = Json::array({Json::array({"a", "b", "c", "d", nullptr, 1})}); }), false},
      {"mod array of one", with([](Json& j) { j["optionalMods"] = Json::array({Json::array({"jm"})}); }), false},
      {"file element not a record", with([](Json& j) { j["files"] = Json::array({"mods/a.jar"}); }), false},
      {"defaultEnabled as text", with([](Json& j) { j["optionalMods"][0]["defaultEnabled"] = "true"; }), false},
      {"byte-order mark", "\xEF\xBB\xBF" + base, false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The error may be read
  // only when there is no value, hence the condition in the message.
  for (const auto& tc : cases) {
    auto r = parse_manifest(tc.body);
    EXPECT_EQ(r.has_value(), tc.valid) << tc.what << ": " << (r ? "" : r.error());
  }

  // A key repeated inside a nested record fails too.
  std::string dup = base;
  // A replace of length 0 inserts text before the first match, giving the first file
  // {"category":"x","category":"mod",...}. It is done on the text because a Json object holds one
  // value per key and could not express the repeat.
  dup.replace(dup.find("\"category\":\"mod\""), 0, "\"category\":\"x\",");
  EXPECT_FALSE(parse_manifest(dup).has_value());
}

TEST(Manifest, FieldsAndDefaults) {
  auto m = parse_manifest(with([](Json& j) { j.erase("forgeVersion"); }));
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->minecraftVersion, "1.7.10");
  // A missing optional field reads as no value, not as empty text, so callers can tell the two
  // apart.
  EXPECT_FALSE(m->forgeVersion);
  EXPECT_EQ(m->serverPort, 25565);
  EXPECT_EQ(m->authlibInjector.urlPath, "authlib.jar");
  EXPECT_FALSE(m->authlibInjector.sha256);
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_FALSE(m->files[0].optionalModId);
  EXPECT_EQ(m->files[1].optionalModId, "jm");
  ASSERT_EQ(m->optionalMods.size(), 1u);
  // A version that is left out reads as "", while an explicit null is refused by the table above.
  // The default covers absence only.
  EXPECT_EQ(m->optionalMods[0].version, "");
  EXPECT_TRUE(m->optionalMods[0].defaultEnabled);
}

// Mixes an object and an array element in one list to show that the output doesn't depend on the
// input form: both come out as objects with the full set of keys, defaults filled in.
TEST(Manifest, OptionalModsWrittenInFieldOrderWithDefaults) {
  auto m = parse_manifest(with([](Json& j) {
    j["optionalMods"] = Json::parse(R"([{"id":"jm","name":"JourneyMap","conflictsWith":["vm"]},
      ["of","Оптифайн","1.0","gfx","Быстрее",false,[],["a.jar"]]])");
  }));
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(optional_mods_to_text(m->optionalMods),
            R"([{"id":"jm","name":"JourneyMap","version":"","category":"","description":"","defaultEnabled":false,)"
            R"("conflictsWith":["vm"],"files":[]},{"id":"of","name":"Оптифайн","version":"1.0","category":"gfx",)"
            R"("description":"Быстрее","defaultEnabled":false,"conflictsWith":[],"files":["a.jar"]}])");
}

TEST(Manifest, EachCallerHasItsOwnTexts) {
  test::FileServer srv;
  srv.script("/missing/api/launcher/manifest", {{.status = 404, .body = "<html>no</html>"}});
  // The request itself succeeds here and only the body is wrong, which leads to the decoding text
  // rather than the status text.
  srv.serve("/html/api/launcher/manifest", "<html>maintenance</html>");
  srv.serve("/ok/api/launcher/manifest", valid_manifest().dump());
  int dead_port;
  {
    // Starting a server and letting it go yields a port number that was just free, so a connection
    // to it should be refused. The inner scope matters: the server must be gone before the first
    // fetch.
    test::FileServer gone;
    dead_port = gone.port();
  }
  const std::string dead = "http://127.0.0.1:" + std::to_string(dead_port);

  struct Case {
    const ManifestCaller* caller;
    std::string refused, missing, html;
  };
  const Case cases[] = {
      {&kLaunchManifest, "Не удалось получить манифест сборки: error sending request",
       "Манифест сборки ещё не опубликован на сервере (HTTP 404)",
       "Ошибка разбора манифеста сборки: error decoding response body"},
      {&kOptionalModsManifest, "Не удалось получить список модов: error sending request",
       "Ошибка получения списка модов (HTTP 404)", "Ошибка разбора манифеста: error decoding response body"},
      {&kRepairManifest, "Не удалось загрузить манифест сборки: error sending request",
       "Ошибка манифеста сборки: HTTP status client error (404 Not Found) for url (" +
           srv.url("/missing/api/launcher/manifest") + ")",
       "Некорректный JSON манифеста: error decoding response body"},
  };
  for (const auto& tc : cases) {
    auto refused = fetch_manifest(dead, *tc.caller);
    ASSERT_FALSE(refused.has_value());
    // Only the beginning is compared, because what follows can carry transport details. The two
    // checks below compare the whole text.
    EXPECT_TRUE(refused.error().starts_with(tc.refused)) << refused.error();
    EXPECT_EQ(fetch_manifest(srv.url("/missing"), *tc.caller).error(), tc.missing);
    EXPECT_EQ(fetch_manifest(srv.url("/html/"), *tc.caller).error(), tc.html);
    // Every trailing "/" goes before "/api".
    auto ok = fetch_manifest(srv.url("/ok//"), *tc.caller);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(ok->files.size(), 2u);
  }
  // The manifest is asked for without credentials, whichever caller asks and whatever the answer
  // was.
  for (const auto& req : srv.requests()) {
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.header("Authorization"));
  }
  // Three callers fetched from "/ok//" once each. A count of 3 on the exact path proves that both
  // slashes were dropped, since a request to another path would not be counted here.
  EXPECT_EQ(srv.count("/ok/api/launcher/manifest"), 3u);
}

}  // namespace
}  // namespace bm::minecraft
