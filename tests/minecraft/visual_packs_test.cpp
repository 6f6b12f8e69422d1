#include <gtest/gtest.h>

#include "common/io/game_folder.hpp"
#include "fakes/modpack_web.hpp"
#include "minecraft/visual_packs.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

// Each of these strings serves as the path in the game folder, as the tail of the URL under
// /files/ and as the name in error texts.
const std::string kFaithful = "resourcepacks/RorEvidar-Faithful-x32-1.7.10.zip";
const std::string kEnhanced = "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip";
const std::string kVibrant = "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip";

std::string bytes(size_t n, char c = 'p') { return std::string(n, c); }
// A pack body: the ZIP archive signature, then filler up to n bytes.
std::string zip(size_t n) { return std::string("PK\x03\x04", 4) + std::string(n - 4, 'z'); }

using Mods = std::optional<std::vector<std::string>>;
// Returns the optional type so that a row can tell a given list from an unset one, which is
// handled differently.
Mods ids(std::initializer_list<std::string> l) { return std::vector<std::string>(l); }

struct PackWorld {
  test::ModpackWeb web;
  test::TempDir game;
  LauncherSettings settings(std::optional<std::vector<std::string>> enabled = std::nullopt) const {
    LauncherSettings s;
    s.gameDir = game.path().string();
    // The slashes at the end must be dropped by the code under test, as the requests are counted
    // under plain /files/ paths.
    s.mcAuthUrl = web.server.url("//");
    s.enabledOptionalMods = std::move(enabled);
    return s;
  }
  // The marker tells a missing file from an empty one.
  std::string read(const std::string& name) const {
    return fs::exists(game / name) ? test::read_file(game / name) : "<none>";
  }
};

}  // namespace

TEST(VisualPacks, DownloadRows) {
  struct Case {
    const char* name;
    std::optional<std::string> present;   // file already in the game folder
    std::vector<test::FileReply> replies;  // empty: not served (404)
    std::string error;                     // empty: success
    std::string after;                     // the destination afterwards
    size_t requests;
  };
  const std::string big = zip(5000);
  const std::string saving = "Ошибка сохранения пака (" + kFaithful + "): ";
  std::vector<Case> cases = {
      {"1025 bytes present", bytes(1025, 'o'), {}, "", bytes(1025, 'o'), 0},
      {"1024 bytes fetched again", bytes(1024, 'o'), {{.body = big}}, "", big, 1},
      {"missing", std::nullopt, {{.body = big}}, "", big, 1},
      {"404", std::nullopt, {}, "Сервер вернул HTTP 404 Not Found при загрузке " + kFaithful, "<none>", 1},
      {"unknown status", bytes(10, 'o'), {{.status = 499, .body = "x"}},
       "Сервер вернул HTTP 499 <unknown status code> при загрузке " + kFaithful, bytes(10, 'o'), 1},
      {"cut short, then resumed", bytes(10, 'o'), {{.body = big, .cut_after = 100}, {.body = big}}, "", big, 2},
      {"a declared length over the cap is refused at the head", bytes(10, 'o'),
       {{.body = big, .declare_length = false, .headers = {{"Content-Length", "600000000"}}}},
       saving + "Ошибка загрузки", bytes(10, 'o'), 1},
      {"an HTML page is not a pack", bytes(10, 'o'), {{.body = "<!doctype html><p>maintenance</p>"}},
       saving + "the answer is not a ZIP archive", bytes(10, 'o'), 1},
      {"a body shorter than the signature", std::nullopt, {{.body = "PK"}}, saving + "the answer is not a ZIP archive",
       "<none>", 1},
  };
  for (const auto& c : cases) {
    PackWorld w;
    if (!c.replies.empty()) w.web.server.script("/files/" + kFaithful, c.replies);
    if (c.present) test::write_file(w.game / kFaithful, *c.present);
    auto r = download_pack(w.settings().mcAuthUrl, w.game.path(), kFaithful);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
    }
    EXPECT_EQ(w.read(kFaithful), c.after) << c.name;
    EXPECT_FALSE(fs::exists(w.game / (kFaithful + ".part"))) << c.name;  // a failure leaves nothing behind
    EXPECT_EQ(w.web.server.count("/files/" + kFaithful), c.requests) << c.name;
  }
  PackWorld w;  // a client that finds no server at all
  auto r = download_pack("http://127.0.0.1:1/", w.game.path(), kEnhanced);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось скачать пак (" + kEnhanced + "): Ошибка загрузки")) << r.error();
}

TEST(VisualPacks, StateFromTheOptionFiles) {
  struct Case {
    const char* name;
    std::string options, shaders;
    std::vector<std::string> files;
    VisualPacksState state;
  };
  // The value is trimmed of blanks and the carriage return, but the key must match exactly from
  // the line's first column. The first line with the key wins, so a later shaderPack=OFF has no
  // effect. installedFiles comes in a fixed order: files written as vibrant, enhanced, faithful
  // are listed as faithful, enhanced, vibrant.
  std::vector<Case> cases = {
      {"nothing", "", "", {}, {"vanilla", "off", {}, false}},
      {"faithful and vibrant", "resourcePacks:[\"RorEvidar-Faithful-x32-1.7.10.zip\"]\n",
       "shaderPack= Sildurs-Vibrant-Shaders-v2.02-Lite.zip \r\n", {kVibrant, kFaithful},
       {"faithful-32x", "sildurs-vibrant-lite", {kFaithful, kVibrant}, false}},
      {"the first line decides", "resourcePacks:[\"other.zip\"]\nresourcePacks:[\"RorEvidar-Faithful-x32-1.7.10.zip\"]\n",
       "shaderPack=Sildurs-Enhanced-Default-v1.20.zip\nshaderPack=OFF\n", {kEnhanced},
       {"vanilla", "sildurs-enhanced", {kEnhanced}, false}},
      {"indented keys do not count", " resourcePacks:[\"RorEvidar-Faithful-x32-1.7.10.zip\"]\n",
       "shaderpack=Sildurs-Enhanced-Default-v1.20.zip\n", {}, {"vanilla", "off", {}, false}},
      {"unknown shader file", "", "shaderPack=mine.zip\n", {kVibrant, kEnhanced, kFaithful},
       {"vanilla", "off", {kFaithful, kEnhanced, kVibrant}, false}},
  };
  for (const auto& c : cases) {
    test::TempDir game;
    if (!c.options.empty()) test::write_file(game / "options.txt", c.options);
    if (!c.shaders.empty()) test::write_file(game / "optionsshaders.txt", c.shaders);
    for (const auto& f : c.files) test::write_file(game / f, "10 bytes..");  // any size counts
    EXPECT_EQ(visual_packs_state(game.path()), c.state) << c.name;
  }
  test::TempDir game;
  fs::create_directories(game / kFaithful);  // a folder is not a pack file
  EXPECT_TRUE(visual_packs_state(game.path()).installedFiles.empty());
  EXPECT_EQ(json::dump_compact(visual_packs_state_to_json(visual_packs_state(game.path()))),
            R"({"activeResourcePack":"vanilla","activeShaderPack":"off","installedFiles":[],"isMacOs":false})");
}

TEST(VisualPacks, ChoicesWriteTheOptionFilesAndTheModList) {
  const std::string shader_lines =
      "shaderPack=Sildurs-Enhanced-Default-v1.20.zip\ncloudShadow=false\noldLighting=false\noldHandLight=false\n"
      "tweakBlockDamage=false\nshadowClipFrustrum=true\n";
  const std::string of_lines =
      "ofFastRender=true\nofFastRender:false\nofFastMath:false\nofChunkLoading:0\nofAaLevel:0\nofAfLevel:1\n"
      "ofAnimatedTerrain:false\n";
  struct Case {
    const char* kind;
    const char* id;
    Mods stored;
    Mods stored_after;  // none: not the pack's to change
    std::string options, optionsof, optionsshaders;
    size_t downloads;
  };
  std::vector<Case> cases = {
      {"resourcepack", "faithful-32x", std::nullopt, std::nullopt,
       "fov:0\nresourcePacks:[\"RorEvidar-Faithful-x32-1.7.10.zip\"]\n", "ofFastRender=true\n", "<none>", 1},
      {"resourcepack", "vanilla", std::nullopt, std::nullopt, "fov:0\nresourcePacks:[]\n", "ofFastRender=true\n", "<none>", 0},
      {"shaderpack", "sildurs-enhanced", ids({"shaders-mod", "a", "shader-sildurs-vibrant-lite", "shaders-mod"}),
       ids({"a", "optifine", "shader-sildurs-enhanced-default"}), "fov:0\nclouds:false\n", of_lines, shader_lines, 1},
      {"shaderpack", "sildurs-enhanced", std::nullopt, ids({"optifine", "sodium-like", "shader-sildurs-enhanced-default"}),
       "fov:0\nclouds:false\n", of_lines, shader_lines, 1},
      {"shaderpack", "off", ids({"shaders-mod"}), std::nullopt, "fov:0\n", "ofFastRender=true\n", "shaderPack=OFF\n", 0},
      {"shaderpack", "Sildurs-Enhanced", ids({"optifine"}), ids({"optifine"}), "fov:0\n", "ofFastRender=true\n",
       "shaderPack=OFF\n", 0},
      {"texturepack", "faithful-32x", ids({"shaders-mod"}), std::nullopt, "fov:0\n", "ofFastRender=true\n", "<none>", 0},
  };
  for (const auto& c : cases) {
    PackWorld w;
    w.web.add_optional_mod("optifine", true);
    w.web.add_optional_mod("shaders-mod", true);
    w.web.add_optional_mod("sodium-like", true);
    w.web.add_optional_mod("off-by-default", false);
    w.web.publish();
    w.web.server.serve("/files/" + kFaithful, zip(2000));
    w.web.server.serve("/files/" + kEnhanced, zip(3000));
    test::write_file(w.game / "options.txt", "fov:0\n");
    test::write_file(w.game / "optionsof.txt", "ofFastRender=true\n");
    auto r = apply_visual_pack_with_mods(w.settings(c.stored), c.kind, c.id);
    const std::string label = std::string(c.kind) + "/" + c.id;
    ASSERT_TRUE(r) << label << ": " << r.error();
    EXPECT_EQ(r->mods ? changed_mod_list(c.stored, *r->mods) : std::nullopt, c.stored_after) << label;
    EXPECT_EQ(w.read("options.txt"), c.options) << label;
    EXPECT_EQ(w.read("optionsof.txt"), c.optionsof) << label;
    EXPECT_EQ(w.read("optionsshaders.txt"), c.optionsshaders) << label;
    EXPECT_EQ(w.web.file_requests(), c.downloads) << label;
    EXPECT_EQ(r->packs, visual_packs_state(w.game.path())) << label;
  }
}

TEST(VisualPacks, AnUnsetModListIsNeverGuessedWhenTheManifestCannotBeFetched) {
  PackWorld w;  // the manifest answers 404
  // At 4096 bytes the pack counts as present, so no download is tried and the error comes from the
  // manifest, which the unset mod list needs. The untouched option files show that the manifest is
  // asked for before anything is written.
  test::write_file(w.game / kEnhanced, bytes(4096));
  test::write_file(w.game / "optionsshaders.txt", "shaderPack=OFF\n");
  auto r = apply_visual_pack_with_mods(w.settings(), "shaderpack", "sildurs-enhanced");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка получения списка модов (HTTP 404)");
  EXPECT_EQ(w.read("optionsshaders.txt"), "shaderPack=OFF\n");
  EXPECT_EQ(w.read("options.txt"), "<none>");

  // The server is unreachable and the pack missing: the download fails first.
  PackWorld gone;
  LauncherSettings s = gone.settings();
  s.mcAuthUrl = "http://127.0.0.1:1";
  auto failed = apply_visual_pack_with_mods(s, "shaderpack", "sildurs-enhanced");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Не удалось скачать пак (" + kEnhanced + ")")) << failed.error();
  EXPECT_FALSE(fs::exists(gone.game / "optionsshaders.txt"));

  LauncherSettings empty = w.settings();
  // The vanilla resource pack needs no download and no mod list, so it is the check of the folder
  // that refuses it.
  empty.gameDir = "";
  auto refused = apply_visual_pack_with_mods(empty, "resourcepack", "vanilla");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNoGameFolder);
}

TEST(VisualPacks, ModListChangeAppliesToTheListStoredAtTheEnd) {
  const ModListChange vibrant = shader_pack_change({"x", "shaders-mod"}, kVibrantShaderMod);
  struct Case {
    const char* name;
    Mods current;
    ModListChange change;
    Mods after;
  };
  const Case cases[] = {
      {"a list saved meanwhile wins over the start", ids({"a", "b"}), vibrant,
       ids({"a", "b", "optifine", "shader-sildurs-vibrant-lite"})},
      {"no list stored: the start", std::nullopt, vibrant, ids({"x", "optifine", "shader-sildurs-vibrant-lite"})},
      {"the other pack's mod goes", ids({"shader-sildurs-vibrant-lite", "optifine", "shader-sildurs-vibrant-lite"}),
       shader_pack_change({}, kEnhancedShaderMod), ids({"optifine", "shader-sildurs-enhanced-default"})},
      {"an unset list without a start stays unset", std::nullopt, ModListChange{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(changed_mod_list(c.current, c.change), c.after) << c.name;
}
