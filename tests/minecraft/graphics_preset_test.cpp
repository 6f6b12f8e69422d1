#include <gtest/gtest.h>

#include "common/text/text.hpp"
#include "fakes/modpack_web.hpp"
#include "minecraft/graphics_preset.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
namespace fs = std::filesystem;

namespace {

using Mods = std::optional<std::vector<std::string>>;
// Gives a list that is present even when empty: ids({}) is a stored choice of no mods, while
// nullopt means that nothing was stored.
Mods ids(std::initializer_list<std::string> l) { return std::vector<std::string>(l); }

// Ends each entry with a newline, the last one too, which the exact comparisons below rely on.
std::string lines(std::initializer_list<const char*> l) {
  std::string out;
  for (const char* s : l) out += std::string(s) + "\n";
  return out;
}

// Keeps a missing file apart from an empty one, so a case can demand that nothing was written.
std::string read_or_none(const fs::path& p) { return fs::exists(p) ? test::read_file(p) : "<none>"; }

// Expected after the shaderPack line whenever a real pack is in force.
const std::string kShaderOptions =
    lines({"cloudShadow=false", "oldLighting=false", "oldHandLight=false", "tweakBlockDamage=false", "shadowClipFrustrum=true"});

// optionsof.txt of "max" and "standard"; ofFastMath is the second line.
std::string max_of(bool shaders) {
  // Fast math is the one value here that depends on shaders: it is turned off when a pack is in
  // use.
  return lines({"ofFogType:2", shaders ? "ofFastMath:false" : "ofFastMath:true", "ofFastRender:false", "ofSmoothFps:false",
                "ofSmoothWorld:true", "ofChunkLoading:0", "ofTrees:0", "ofWater:0", "ofGrass:0", "ofRain:0",
                "ofAnimatedWater:0", "ofAnimatedLava:0", "ofAnimatedFire:true", "ofAnimatedPortal:true",
                "ofAnimatedRedstone:true", "ofAnimatedExplosion:true", "ofAnimatedFlame:true", "ofAnimatedSmoke:true",
                "ofAnimatedTerrain:false", "ofAnimatedItems:true", "ofAaLevel:0", "ofAfLevel:1"});
}

}  // namespace

TEST(GraphicsPresets, NormalisationAndMemory) {
  // Names match by exact case: "ultra" is an alias of "max", but "ULTRA" is unknown and falls back
  // to "standard", as the empty name does.
  const std::pair<const char*, const char*> names[] = {
      {"fps", "laptop"}, {"laptop", "laptop"}, {"max", "max"},           {"ultra", "max"},       {"shaders", "shaders"},
      {"Shaders", "standard"}, {"ULTRA", "standard"}, {"balanced", "standard"}, {"standard", "standard"}, {"", "standard"},
  };
  for (auto [arg, preset] : names) EXPECT_EQ(normalize_preset(arg), preset) << arg;

  struct Row {
    uint64_t n;
    uint32_t laptop, max, standard;
  } rows[] = {
      {0, 2560, 3584, 3072},     {6999, 2560, 3584, 3072},  {7000, 3072, 4608, 4096},  {13999, 3072, 4608, 4096},
      {14000, 3584, 6144, 5120}, {16384, 3584, 6144, 5120}, {23999, 3584, 6144, 5120}, {24000, 3584, 7168, 6144},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(preset_ram_mb("laptop", r.n), r.laptop) << r.n;
    EXPECT_EQ(preset_ram_mb("max", r.n), r.max) << r.n;
    EXPECT_EQ(preset_ram_mb("standard", r.n), r.standard) << r.n;
    // "shaders" has no column of its own; it shares the amounts of "standard".
    EXPECT_EQ(preset_ram_mb("shaders", r.n), r.standard) << r.n;
  }
}

TEST(GraphicsPresets, GoldenOptionFiles) {
  const std::string laptop_options = lines({"renderDistance:6", "fancyGraphics:false", "ao:0", "clouds:false", "particles:2",
                                            "mipmapLevels:0", "maxFps:260", "enableVsync:false", "fboEnable:true",
                                            "useVbo:true"});
  const std::string laptop_of = lines(
      {"ofFogType:3",          "ofFogStart:0.8",        "ofFastMath:true",         "ofFastRender:false",
       "ofSmoothFps:false",    "ofSmoothWorld:true",    "ofChunkLoading:0",        "ofTrees:1",
       "ofWater:1",            "ofGrass:1",             "ofRain:1",                "ofAnimatedWater:2",
       "ofAnimatedLava:2",     "ofAnimatedFire:false",  "ofAnimatedPortal:false",  "ofAnimatedRedstone:false",
       "ofAnimatedExplosion:false", "ofAnimatedFlame:false", "ofAnimatedSmoke:false", "ofVoidParticles:false",
       "ofWaterParticles:false", "ofPortalParticles:false", "ofPotionParticles:false", "ofDrippingWaterLava:false",
       "ofAnimatedTerrain:false", "ofAnimatedItems:false", "ofAaLevel:0",            "ofAfLevel:1"});
  auto options = [](const char* rd, const char* ao, const char* clouds, const char* particles) {
    return fmt("renderDistance:{}\nfancyGraphics:true\nao:{}\nclouds:{}\nparticles:{}\nmipmapLevels:0\nmaxFps:260\n"
               "enableVsync:false\nfboEnable:true\nuseVbo:true\n",
               rd, ao, clouds, particles);
  };
  const std::string shaders_of = lines({"ofFogType:2", "ofFastMath:false", "ofFastRender:false", "ofSmoothFps:false",
                                        "ofSmoothWorld:true", "ofChunkLoading:0", "ofTrees:0", "ofWater:0", "ofGrass:0",
                                        "ofRain:0", "ofAnimatedWater:0", "ofAnimatedLava:0", "ofAnimatedTerrain:false",
                                        "ofAnimatedItems:true", "ofAaLevel:0", "ofAfLevel:1"});
  struct Case {
    const char* name;
    const char* preset;
    std::optional<std::string> shaders_before;  // optionsshaders.txt before
    std::optional<std::string> handed;
    std::string options, optionsof, optionsshaders;
  };
  const std::string named = "shaderPack=Sildurs-Enhanced-Default-v1.20.zip\n";
  std::vector<Case> cases = {
      {"laptop", "laptop", std::nullopt, std::nullopt, laptop_options, laptop_of, "shaderPack=OFF\n"},
      {"laptop ignores a handed name", "laptop", named, "x.zip", laptop_options, laptop_of, "shaderPack=OFF\n"},
      {"max without shaders", "max", "shaderPack=OFF\n", std::nullopt, options("12", "2", "true", "0"), max_of(false),
       "shaderPack=OFF\n"},
      {"max with a shader pack", "max", named, std::nullopt, options("10", "2", "false", "0"), max_of(true),
       named + kShaderOptions},
      {"max, (Internal) is no shader", "max", "shaderPack= (Internal) \n", std::nullopt, options("12", "2", "true", "0"),
       max_of(false), "shaderPack= (Internal) \n"},
      {"max, no file", "max", std::nullopt, std::nullopt, options("12", "2", "true", "0"), max_of(false), "<none>"},
      {"standard with a shader pack", "standard", named, std::nullopt, options("10", "1", "false", "1"), max_of(true),
       named + kShaderOptions},
      {"standard, none", "standard", "shaderPack=NONE\n", std::nullopt, options("10", "1", "true", "1"), max_of(false),
       "shaderPack=NONE\n"},
      {"standard, handed off", "standard", named, "Off", options("10", "1", "true", "1"), max_of(false), "shaderPack=Off\n"},
      {"shaders, default pack", "shaders", std::nullopt, std::nullopt, options("10", "2", "false", "1"), shaders_of,
       named + kShaderOptions},
      {"shaders, handed pack", "shaders", "shaderPack=OFF\n", "Sildurs-Vibrant-Shaders-v2.02-Lite.zip",
       options("10", "2", "false", "1"), shaders_of, "shaderPack=Sildurs-Vibrant-Shaders-v2.02-Lite.zip\n" + kShaderOptions},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path game = dir / "new game";
    if (c.shaders_before) test::write_file(game / "optionsshaders.txt", *c.shaders_before);
    // Empty files, so the table shows the preset's own lines (a missing file
    // starts from its default, as MergeGameOptions shows).
    test::write_file(game / "options.txt", "");
    test::write_file(game / "optionsof.txt", "");
    auto r = apply_graphics_preset_files(game, c.preset, c.handed);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read_or_none(game / "options.txt"), c.options) << c.name;
    EXPECT_EQ(read_or_none(game / "optionsof.txt"), c.optionsof) << c.name;
    EXPECT_EQ(read_or_none(game / "optionsshaders.txt"), c.optionsshaders) << c.name;
  }

  // Present files keep their other lines; the preset's keys are replaced in place.
  test::TempDir game;
  test::write_file(game / "options.txt", "fov:0.5\nrenderDistance:16\nkey_key.jump:57\n");
  ASSERT_TRUE(apply_graphics_preset_files(game.path(), "laptop", std::nullopt));
  EXPECT_TRUE(test::read_file(game / "options.txt").starts_with("fov:0.5\nrenderDistance:6\nkey_key.jump:57\nfancyGraphics:false\n"));
}

TEST(GraphicsPresets, ModListAndSettings) {
  struct Case {
    const char* preset;
    Mods stored;
    Mods stored_after;  // none: left as it is
    std::string shader_pack;  // first line of optionsshaders.txt, "" when not written
  };
  const std::string enhanced = "shaderPack=Sildurs-Enhanced-Default-v1.20.zip";
  const std::string vibrant = "shaderPack=Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
  std::vector<Case> cases = {
      {"shaders", std::nullopt, ids({"jei", "optifine", "shader-sildurs-enhanced-default"}), enhanced},
      // The chosen pack's mod stays, the other pack's goes: the sync keeps only the chosen file.
      {"shaders", ids({"shader-sildurs-enhanced-default", "shader-sildurs-vibrant-lite", "optifine"}),
       ids({"shader-sildurs-vibrant-lite", "optifine"}), vibrant},
      {"shaders", ids({"shaders-mod", "shader-sildurs-vibrant-lite"}), ids({"shader-sildurs-vibrant-lite", "optifine"}), vibrant},
      {"standard", std::nullopt, std::nullopt, ""},
      {"ultra", ids({"shaders-mod", "x", "shaders-mod"}), ids({"x", "optifine"}), ""},
      {"fps", ids({}), ids({"optifine"}), "shaderPack=OFF"},
  };
  for (const auto& c : cases) {
    test::ModpackWeb web;
    web.add_optional_mod("shaders-mod", true);
    web.add_optional_mod("jei", true);
    web.add_optional_mod("optifine", false);
    web.publish();
    test::TempDir game;
    LauncherSettings s;
    s.gameDir = game.path().string();
    s.mcAuthUrl = web.auth_url();
    s.enabledOptionalMods = c.stored;
    auto r = apply_preset_with_mods(s, c.preset, 16384);
    ASSERT_TRUE(r) << c.preset << ": " << r.error();
    EXPECT_EQ(r->graphicsPreset, normalize_preset(c.preset));
    EXPECT_EQ(r->ramMb, preset_ram_mb(r->graphicsPreset, 16384));
    EXPECT_EQ(changed_mod_list(c.stored, r->mods), c.stored_after) << c.preset;
    std::string first = read_or_none(game / "optionsshaders.txt");
    first = first == "<none>" ? "" : first.substr(0, first.find('\n'));
    EXPECT_EQ(first, c.shader_pack) << c.preset;
  }
  EXPECT_EQ(preset_ram_mb("max", 16384), 6144u);
  EXPECT_EQ(preset_ram_mb("laptop", 16384), 3584u);
}

TEST(GraphicsPresets, AFailedModFetchChangesNothing) {
  test::ModpackWeb web;  // the manifest answers 404
  test::TempDir game;
  LauncherSettings s;
  s.gameDir = game.path().string();
  s.mcAuthUrl = web.auth_url();
  auto r = apply_preset_with_mods(s, "shaders", 8000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка получения списка модов (HTTP 404)");
  // The failed list stops the call before any option file is written, so a preset is never half
  // applied.
  EXPECT_TRUE(fs::is_empty(game.path()));

  // An empty path joined with a file name would be relative and land in the working directory, so
  // it is refused with a message of its own.
  s.gameDir = "";
  auto refused = apply_preset_with_mods(s, "laptop", 8000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Папка игры не задана — укажите её в настройках");
}
