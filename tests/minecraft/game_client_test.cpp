#include <gtest/gtest.h>

#include <atomic>

#include "common/io/hash.hpp"
#include "fakes/file_server.hpp"
#include "fakes/http_server.hpp"
#include "fakes/mojang_fake.hpp"
#include "fakes/progress_recorder.hpp"
#include "minecraft/assets.hpp"
#include "minecraft/game_client.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

using Recorder = test::ProgressRecorder;

http::Client make_client() { return *http::Client::create({.total_timeout = std::chrono::seconds(20)}); }

// Purely textual, so class path entries can be compared without the temporary folder's changing
// name.
std::string rel_to(const fs::path& p, const fs::path& base) { return p.lexically_relative(base).string(); }

}  // namespace

TEST(MinecraftInstall, FreshFolderThenNothingToFetch) {
  test::MojangFake mojang;
  test::TempDir game;
  auto sources = minecraft_sources(mojang.endpoints());
  auto client = make_client();
  Recorder progress;

  auto install = install_minecraft(game.path(), "1.7.10", sources, client, progress.reporter());
  ASSERT_TRUE(install) << install.error();
  // Comparing the whole vector also fails on an extra step, so this step reports exactly once.
  EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{{"Проверка Minecraft 1.7.10 и библиотек...", 42}}));

  std::vector<std::string> cp;
  for (const auto& p : install->classPath) cp.push_back(rel_to(p, game.path()));
  // One splash jar, 18 entries from Forge on, two version file libraries and the client jar make
  // 22. So index 0 is the splash jar, 1 to 18 the Forge rows, 19 and 20 the libraries and 21 the
  // client jar. ASSERT stops here on a wrong size, before the fixed indexes below are read.
  ASSERT_EQ(cp.size(), 1u + 18u + 2u + 1u);
  EXPECT_EQ(cp.front(), "tools/brindlemoor-splash.jar");
  EXPECT_EQ(cp[1], "libraries/net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
                   "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar");
  EXPECT_EQ(cp[2], "libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar");  // once, at the Forge row
  EXPECT_EQ(cp[19], std::string("libraries/") + test::MojangFake::kLibraryPath);
  EXPECT_EQ(cp[20], "libraries/org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar");
  EXPECT_EQ(cp.back(), "versions/1.7.10/1.7.10.jar");
  for (const auto& p : install->classPath) EXPECT_TRUE(fs::exists(p)) << p;

  EXPECT_EQ(test::read_file(game / "versions/1.7.10/1.7.10.jar"), mojang.client_jar());
  EXPECT_EQ(install->nativesDir, game / "versions/1.7.10/natives");
  // The shared libraries must lie directly in the natives folder under their bare names, without
  // the manifest that a jar carries.
  EXPECT_TRUE(fs::exists(install->nativesDir / test::MojangFake::kNativeName));
  EXPECT_TRUE(fs::exists(install->nativesDir / "libopenal64.so"));
  EXPECT_FALSE(fs::exists(install->nativesDir / "MANIFEST.MF"));
  EXPECT_FALSE(fs::exists(game / "libraries/com/google/guava/guava/15.0"));  // the Forge row stands in
  EXPECT_FALSE(fs::exists(game / "libraries/tv/twitch"));                    // osx only
  EXPECT_FALSE(fs::exists(game / "libraries/org/lwjgl/lwjgl/lwjgl/2.9.2"));  // disallowed here
  // Both asset folders exist before install_assets has run, so install_minecraft must create them.
  EXPECT_TRUE(fs::is_directory(game / "assets/indexes"));
  EXPECT_TRUE(fs::is_directory(game / "assets/objects"));
  // Kept as received.
  EXPECT_EQ(test::read_file(game / "versions/1.7.10/1.7.10.json"), mojang.version_file());

  // A second recorder keeps the step above out of this comparison.
  Recorder assets_progress;
  auto id = install_assets(game.path(), install->versionFile, mojang.endpoints().resourcesBase, client, assets_progress.reporter());
  // One object fails on the server, yet the call succeeds: a missing object does not fail the
  // asset step.
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "1.7.10");
  EXPECT_EQ(assets_progress.steps, (std::vector<ProgressStep>{{"Проверка ассетов Minecraft 1.7.10...", 60},
                                                               {"Загрузка ресурсов игры (1/5)...", 60}}));
  for (const auto& [name, content] : mojang.asset_objects()) {
    // An object is stored under its SHA-1, in a folder named by the first two hex digits: a hash
    // starting "ab12" lies at assets/objects/ab/ab12... The one the fake refuses must be absent,
    // and the rest present.
    auto h = hash::sha1_hex(content);
    auto object = game / "assets/objects" / h.substr(0, 2) / h;
    EXPECT_EQ(fs::exists(object), h != mojang.failing_object_hash()) << name;
  }

  // A second run asks for nothing but the object that failed.
  mojang.clear_requests();
  Recorder again;
  auto second = install_minecraft(game.path(), "1.7.10", sources, client, again.reporter());
  ASSERT_TRUE(second) << second.error();
  // The class path is built in full even when nothing is fetched, with the same entries in the
  // same order.
  EXPECT_EQ(second->classPath, install->classPath);
  ASSERT_TRUE(install_assets(game.path(), second->versionFile, mojang.endpoints().resourcesBase, client, again.reporter()));
  auto failing = mojang.failing_object_hash();
  // The log covers both installers since it was cleared. The manifest, version file, libraries,
  // client jar and index must therefore all be satisfied from disk, leaving the one object still
  // missing.
  EXPECT_EQ(mojang.requests(), (std::vector<std::string>{"/objects/" + failing.substr(0, 2) + "/" + failing}));

  // Once the store answers, the object arrives and then nothing is asked for.
  mojang.set_fail_object(false);
  // A null reporter is accepted, so progress is optional.
  ASSERT_TRUE(install_assets(game.path(), second->versionFile, mojang.endpoints().resourcesBase, client, nullptr));
  EXPECT_TRUE(fs::exists(game / "assets/objects" / failing.substr(0, 2) / failing));
  // The log still holds the failed and the repaired fetch, which would hide whether the next two
  // runs stay silent.
  mojang.clear_requests();
  ASSERT_TRUE(install_minecraft(game.path(), "1.7.10", sources, client, nullptr));
  ASSERT_TRUE(install_assets(game.path(), second->versionFile, mojang.endpoints().resourcesBase, client, nullptr));
  EXPECT_TRUE(mojang.requests().empty());
}

TEST(MinecraftInstall, ClientJarThatIsNotTheVersionFilesIsRefused) {
  test::MojangFake mojang;
  test::TempDir game;
  mojang.set_corrupt_client_jar(true);
  auto client = make_client();
  auto r = install_minecraft(game.path(), "1.7.10", minecraft_sources(mojang.endpoints()), client, nullptr);
  ASSERT_FALSE(r);
  // The text names the full path of the target file, so the expected value is built from the
  // temporary folder.
  EXPECT_EQ(r.error(), "Контрольная сумма файла " + (game / "versions/1.7.10/1.7.10.jar").string() + " не совпала");
  EXPECT_FALSE(fs::exists(game / "versions/1.7.10/1.7.10.jar"));

  // The same folder is used again: a refusal must leave nothing that stops a later run from
  // completing.
  mojang.set_corrupt_client_jar(false);
  EXPECT_TRUE(install_minecraft(game.path(), "1.7.10", minecraft_sources(mojang.endpoints()), client, nullptr));
}

TEST(MinecraftInstall, DamagedVersionFileIsFetchedAgain) {
  test::MojangFake mojang;
  test::TempDir game;
  // The text breaks off inside a key, so the file exists but does not parse. Presence alone must
  // not count as installed.
  test::write_file(game / "versions/1.7.10/1.7.10.json", "{\"id\": \"1.7.10\", \"libr");
  auto client = make_client();
  auto r = install_minecraft(game.path(), "1.7.10", minecraft_sources(mojang.endpoints()), client, nullptr);
  ASSERT_TRUE(r) << r.error();
  // Exactly one fetch replaces the damaged copy.
  EXPECT_EQ(mojang.count("/v1/packages/1.7.10.json"), 1);
  EXPECT_EQ(json::Json::parse(test::read_file(game / "versions/1.7.10/1.7.10.json")), json::Json::parse(mojang.version_file()));
}

// Each row serves one version file and states whether it ends up on disk. What is stored must be
// the server's exact bytes, and a refused answer must not be stored, since a later run would find
// it in place.
TEST(MinecraftInstall, VersionFileIsStoredAsReceivedAndOnlyWhenItIsTheListedOne) {
  const fs::path stored = "versions/1.7.10/1.7.10.json";
  // The brackets balance, so these 40000 bytes are well-formed JSON and can be refused only for
  // their depth, far past the limit of 128.
  std::string deep = std::string(20000, '[') + std::string(20000, ']');
  struct Case {
    const char* what;
    // Without a value the fake serves its own version file.
    std::optional<std::string> served;
    // Tells whether the manifest lists the served bytes. The deep file needs true, or the digest
    // check would refuse it before its nesting is looked at.
    bool listed;
    // The word "digest" is a marker, swapped in the loop for the real text, which contains a
    // folder path not known until the case runs.
    std::string error;  // empty: installed
  };
  const std::vector<Case> cases = {
      {"the listed file", std::nullopt, false, ""},
      {"other bytes than listed", std::string("{\"id\":\"1.7.10\"}"), false, "digest"},
      {"nested 20000 deep, listed", deep, true, "error decoding response body: nesting deeper than 128 levels"},
  };
  // Server and folder are new for each case, so a version file stored by one row cannot satisfy
  // the next.
  for (const auto& c : cases) {
    test::MojangFake mojang;
    test::TempDir game;
    mojang.set_served_version_file(c.served, c.listed);
    auto client = make_client();
    auto r = install_minecraft(game.path(), "1.7.10", minecraft_sources(mojang.endpoints()), client, nullptr);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      // Byte for byte what the server sent, not a re-encoding of it.
      EXPECT_EQ(test::read_file(game / stored), mojang.version_file()) << c.what;
      continue;
    }
    ASSERT_FALSE(r) << c.what;
    std::string expected = c.error == "digest" ? digest_mismatch_text(game / stored) : c.error;
    EXPECT_EQ(r.error(), expected) << c.what;
    EXPECT_FALSE(fs::exists(game / stored)) << c.what;
  }
}

TEST(MinecraftInstall, MojangAnswersThatEndTheStep) {
  test::HttpServer mojang;
  // The status is 404, but the expected error speaks of decoding the body: the HTML page is what
  // ends the step.
  mojang.server().Get("/html/version_manifest_v2.json", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content("<html>Not Found</html>", "text/html");
  });
  // The wanted version is listed without an address, which must read the same as not being listed.
  // The 1.8 entry is there so that the list is not empty of usable ones.
  mojang.server().Get("/other/version_manifest_v2.json", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"versions":[{"id":"1.7.10"},{"id":"1.8","url":"x"}]})", "application/json");
  });
  mojang.start();
  test::TempDir game;
  auto client = make_client();
  // Turns each outcome into a string, "ok" or the error text, so that an unexpected success shows
  // up as a plain mismatch. The remaining addresses stay empty because these runs end before they
  // are used.
  auto run = [&](const std::string& manifest_url, std::string_view version = "1.7.10") {
    MinecraftSources sources{manifest_url, {"", "", ""}};
    auto r = install_minecraft(game.path(), version, sources, client, nullptr);
    return r ? std::string("ok") : r.error();
  };
  EXPECT_TRUE(run(mojang.url("/html/version_manifest_v2.json")).starts_with("error decoding response body: "));
  EXPECT_EQ(run(mojang.url("/other/version_manifest_v2.json")), "Версия 1.7.10 не найдена у Mojang");  // no url
  // "1.7" is a prefix of the listed "1.7.10", so ids must match whole.
  EXPECT_EQ(run(mojang.url("/other/version_manifest_v2.json"), "1.7"), "Версия 1.7 не найдена у Mojang");
  // Nothing is expected to listen on port 1, so the connection itself fails, and that has its own
  // prefix.
  EXPECT_TRUE(run("http://127.0.0.1:1/version_manifest_v2.json").starts_with("Mojang manifest error: "));
  // The version becomes a folder name, so it is checked as a path. No handler serves /x, and the
  // path error must win over whatever that address would give.
  EXPECT_EQ(run(mojang.url("/x"), "../1.7.10"), "Путь «../1.7.10» ведёт за пределы папки игры");
}

TEST(MinecraftInstall, VersionFilePathsLeadingOutAreRefused) {
  test::MojangFake mojang;
  auto client = make_client();
  // A climbing path, an absolute one, and one whose dots are percent-encoded: %2e is ".", so the
  // last reads com/../../../x.jar.
  for (const char* path : {"../../../escape.jar", "/tmp/abs.jar", "com/%2e%2e/%2e%2e/%2e%2e/x.jar"}) {
    test::TempDir game;
    json::Json v = json::Json::parse(mojang.version_file());
    // Replaces the whole list, leaving the hostile library as the only one.
    v["libraries"] = json::Json::array(
        {{{"downloads", {{"artifact", {{"path", path}, {"url", mojang.url("/libraries/x.jar")}}}}}}});
    // The planted file parses, so it is used instead of a fetched one; that is how the hostile
    // path reaches the installer.
    test::write_file(game / "versions/1.7.10/1.7.10.json", v.dump());
    auto r = install_minecraft(game.path(), "1.7.10", minecraft_sources(mojang.endpoints()), client, nullptr);
    ASSERT_FALSE(r) << path;
    // The text quotes the path as the version file wrote it, neither decoded nor joined to a
    // folder.
    EXPECT_EQ(r.error(), std::string("Путь «") + path + "» ведёт за пределы папки игры");
    // The refusal comes before the download, not after it.
    EXPECT_EQ(mojang.count("/libraries/x.jar"), 0);
  }
}

TEST(AssetInstall, IndexRulesAndObjectsThatAreNotTheirName) {
  test::HttpServer store;
  int index_requests = 0;
  const std::string good = "good object", good_hash = hash::sha1_hex(good);
  // The store never sends the content with this digest, so object "b" arrives with bytes that do
  // not fit its name.
  const std::string lying_hash = hash::sha1_hex("what the index promised");
  store.server().Get("/index.json", [&](const httplib::Request&, httplib::Response& r) {
    ++index_requests;
    r.set_content(json::Json{{"objects", {{"a", {{"hash", good_hash}}}, {"b", {{"hash", lying_hash}}}}}}.dump(),
                  "application/json");
  });
  // The second group is the file name, the full hash; the first is its two-digit folder.
  store.server().Get(R"(/objects/(..)/(.+))", [&](const httplib::Request& req, httplib::Response& r) {
    r.set_content(std::string(req.matches[2]) == good_hash ? good : "something else", "application/octet-stream");
  });
  store.start();
  auto client = make_client();
  auto version = json::Json{{"assetIndex", {{"id", "legacy"}, {"url", store.url("/index.json")}}}};

  test::TempDir game;
  test::write_file(game / "assets/indexes/legacy.json", "{\"objects\": {");  // cut off
  auto id = install_assets(game.path(), version, store.url("/objects"), client, nullptr);
  // The object with wrong bytes does not fail the step; it is only left out of the folder, as
  // checked below.
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "legacy");
  // The cut-off index was present but unreadable, so it was fetched once more.
  EXPECT_EQ(index_requests, 1);
  EXPECT_TRUE(fs::exists(game / "assets/objects" / good_hash.substr(0, 2) / good_hash));
  EXPECT_FALSE(fs::exists(game / "assets/objects" / lying_hash.substr(0, 2) / lying_hash));

  // Without an index and without its address nothing is asked for.
  test::TempDir bare;
  // An empty version object falls back to the id "1.7.10", and the count below stays at 1.
  EXPECT_EQ(install_assets(bare.path(), json::Json::object(), store.url("/objects"), client, nullptr), "1.7.10");
  EXPECT_EQ(index_requests, 1);

  // An index id leading out of the folder is refused.
  auto hostile = json::Json{{"assetIndex", {{"id", "../../../x"}, {"url", store.url("/index.json")}}}};
  auto refused = install_assets(bare.path(), hostile, store.url("/objects"), client, nullptr);
  ASSERT_FALSE(refused);
  // The id gets its ".json" ending before the check, so the text quotes the file name and not the
  // bare id.
  EXPECT_EQ(refused.error(), "Путь «../../../x.json» ведёт за пределы папки игры");
}

TEST(AssetInstall, AnObjectThatIsNotItsNameNeverReachesItsPlace) {
  // "a" brings other bytes than its name; while "b" is fetched after it (the
  // moment a launcher that dies would leave things as they are), "a" must
  // not be at its object path.
  test::HttpServer store;
  const std::string good = "good object", good_hash = hash::sha1_hex(good);
  const std::string lying_hash = hash::sha1_hex("what the index promised");
  test::TempDir game;
  const fs::path lying = game / ("assets/objects/" + lying_hash.substr(0, 2) + "/" + lying_hash);
  std::atomic<int> lying_in_place_meanwhile{-1};  // -1: "b" never asked for
  store.server().Get("/index.json", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(json::Json{{"objects", {{"a", {{"hash", lying_hash}}}, {"b", {{"hash", good_hash}}}}}}.dump(),
                  "application/json");
  });
  store.server().Get(R"(/objects/(..)/(.+))", [&](const httplib::Request& req, httplib::Response& r) {
    const bool is_good = std::string(req.matches[2]) == good_hash;
    if (is_good) lying_in_place_meanwhile = fs::exists(lying) ? 1 : 0;
    r.set_content(is_good ? good : "something else", "application/octet-stream");
  });
  store.start();
  auto client = make_client();
  auto version = json::Json{{"assetIndex", {{"id", "legacy"}, {"url", store.url("/index.json")}}}};
  ASSERT_TRUE(install_assets(game.path(), version, store.url("/objects"), client, nullptr));
  EXPECT_EQ(lying_in_place_meanwhile, 0);
  EXPECT_FALSE(fs::exists(lying));
  EXPECT_FALSE(fs::exists(lying.string() + ".part"));
  EXPECT_EQ(test::read_file(game / ("assets/objects/" + good_hash.substr(0, 2) + "/" + good_hash)), good);
}

TEST(AssetInstall, AnObjectNamedTwiceIsJudgedByItsLastFetch) {
  // Two names share one object; its first fetch brings other bytes, its second
  // the right ones: the object stays.
  const std::string good = "shared object", h = hash::sha1_hex(good);
  test::FileServer store;
  store.serve("/index.json", json::Json{{"objects", {{"a", {{"hash", h}}}, {"b", {{"hash", h}}}}}}.dump());
  const std::string path = "/objects/" + h.substr(0, 2) + "/" + h;
  // Answers are given in order: the wrong bytes for the first request, the right ones for the
  // second.
  store.script(path, {{.body = "something else"}, {.body = good}});
  auto client = make_client();
  auto version = json::Json{{"assetIndex", {{"id", "legacy"}, {"url", store.url("/index.json")}}}};
  test::TempDir game;
  ASSERT_TRUE(install_assets(game.path(), version, store.url("/objects"), client, nullptr));
  // The repeated name is not skipped: both entries cause a fetch.
  EXPECT_EQ(store.count(path), 2u);
  EXPECT_EQ(test::read_file(game / "assets/objects" / h.substr(0, 2) / h), good);
}

TEST(AuthlibInjector, KeptFetchedOrRefused) {
  test::FileServer server;
  const std::string agent = "agent jar";
  server.serve("/files//agent.jar", agent);  // urlPath keeps its leading "/"
  server.serve("/fallback/agent.jar", agent);
  auto client = make_client();
  // Entries are given in the order path, urlPath, SHA-256 digest, fallback address.
  auto manifest_with = [&](AuthlibEntry a) {
    ModpackManifest m;
    // The base ends in two slashes and urlPath starts with one, yet the request has two at the
    // join, not three: trailing slashes of the base are not simply kept.
    m.filesBaseUrl = server.url("/files//");
    m.authlibInjector = std::move(a);
    return m;
  };
  Recorder progress;
  test::TempDir game;

  // Missing, with urlPath and digest: fetched under filesBaseUrl and checked.
  auto m = manifest_with({"libraries/authlib-injector.jar", "/agent.jar", hash::sha256_hex(agent), "unused"});
  auto path = install_authlib_injector(game.path(), m, client, progress.reporter());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, game / "libraries/authlib-injector.jar");
  EXPECT_EQ(test::read_file(*path), agent);
  EXPECT_EQ(progress.steps, (std::vector<ProgressStep>{{"Проверка authlib-injector...", 34}}));
  EXPECT_EQ(server.count("/files//agent.jar"), 1u);
  // Present and matching: kept. Present and different: fetched again.
  ASSERT_TRUE(install_authlib_injector(game.path(), m, client, nullptr));
  // Still 1 after the second call: the digest matched and nothing was fetched.
  EXPECT_EQ(server.count("/files//agent.jar"), 1u);
  test::write_file(*path, "tampered");
  ASSERT_TRUE(install_authlib_injector(game.path(), m, client, nullptr));
  EXPECT_EQ(test::read_file(*path), agent);

  // No digest: any present file is kept; no urlPath: the fallback address exactly.
  test::TempDir other;
  auto fallback = manifest_with({"agent.jar", std::nullopt, std::nullopt, server.url("/fallback/agent.jar")});
  ASSERT_TRUE(install_authlib_injector(other.path(), fallback, client, nullptr));
  EXPECT_EQ(server.count("/fallback/agent.jar"), 1u);
  // The content is wrong, but without a digest there is nothing to compare, so the count below
  // must stay at 1.
  test::write_file(other / "agent.jar", "whatever");
  ASSERT_TRUE(install_authlib_injector(other.path(), fallback, client, nullptr));
  EXPECT_EQ(server.count("/fallback/agent.jar"), 1u);

  // A fetched agent that is not the manifest's is refused and not kept.
  test::TempDir third;
  // The server sends "agent jar" while the digest is that of "other", so the download succeeds and
  // the check fails.
  auto wrong = manifest_with({"agent.jar", "/agent.jar", hash::sha256_hex("other"), ""});
  auto refused = install_authlib_injector(third.path(), wrong, client, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Контрольная сумма файла " + (third / "agent.jar").string() + " не совпала");
  EXPECT_FALSE(fs::exists(third / "agent.jar"));

  // The same path rule holds for the agent, even with no digest given.
  auto outside = install_authlib_injector(third.path(), manifest_with({"../agent.jar", "/agent.jar", {}, ""}), client, nullptr);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "Путь «../agent.jar» ведёт за пределы папки игры");
}
