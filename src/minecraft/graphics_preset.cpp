#include "minecraft/graphics_preset.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/io/game_folder.hpp"
#include "common/text/text.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/optional_mod_choice.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kGameDirFailed = "Failed to create game dir: ";

constexpr const char* kVibrantFile = "Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
constexpr const char* kEnhancedFile = "Sildurs-Enhanced-Default-v1.20.zip";

// A cell of the preset tables: `plain`, or `with_shaders` when shaders are
// active; nullptr: the preset does not write the key.
struct Cell {
  const char* plain;
  const char* with_shaders = nullptr;
};

struct Row {
  const char* key;
  Cell laptop, max, standard, shaders;
};

constexpr Row kOptionsRows[] = {
    {"renderDistance", {"6"}, {"12", "10"}, {"10"}, {"10"}},
    {"fancyGraphics", {"false"}, {"true"}, {"true"}, {"true"}},
    {"ao", {"0"}, {"2"}, {"1"}, {"2"}},
    {"clouds", {"false"}, {"true", "false"}, {"true", "false"}, {"false"}},
    {"particles", {"2"}, {"0"}, {"1"}, {"1"}},
    {"mipmapLevels", {"0"}, {"0"}, {"0"}, {"0"}},
    {"maxFps", {"260"}, {"260"}, {"260"}, {"260"}},
    {"enableVsync", {"false"}, {"false"}, {"false"}, {"false"}},
    {"fboEnable", {"true"}, {"true"}, {"true"}, {"true"}},
    {"useVbo", {"true"}, {"true"}, {"true"}, {"true"}},
};

constexpr Cell kNone{nullptr};
constexpr Cell kFastMath{"true", "false"};

constexpr Row kOptionsOfRows[] = {
    {"ofFogType", {"3"}, {"2"}, {"2"}, {"2"}},
    {"ofFogStart", {"0.8"}, kNone, kNone, kNone},
    {"ofFastMath", {"true"}, kFastMath, kFastMath, {"false"}},
    {"ofFastRender", {"false"}, {"false"}, {"false"}, {"false"}},
    {"ofSmoothFps", {"false"}, {"false"}, {"false"}, {"false"}},
    {"ofSmoothWorld", {"true"}, {"true"}, {"true"}, {"true"}},
    {"ofChunkLoading", {"0"}, {"0"}, {"0"}, {"0"}},
    {"ofTrees", {"1"}, {"0"}, {"0"}, {"0"}},
    {"ofWater", {"1"}, {"0"}, {"0"}, {"0"}},
    {"ofGrass", {"1"}, {"0"}, {"0"}, {"0"}},
    {"ofRain", {"1"}, {"0"}, {"0"}, {"0"}},
    {"ofAnimatedWater", {"2"}, {"0"}, {"0"}, {"0"}},
    {"ofAnimatedLava", {"2"}, {"0"}, {"0"}, {"0"}},
    {"ofAnimatedFire", {"false"}, {"true"}, {"true"}, kNone},
    {"ofAnimatedPortal", {"false"}, {"true"}, {"true"}, kNone},
    {"ofAnimatedRedstone", {"false"}, {"true"}, {"true"}, kNone},
    {"ofAnimatedExplosion", {"false"}, {"true"}, {"true"}, kNone},
    {"ofAnimatedFlame", {"false"}, {"true"}, {"true"}, kNone},
    {"ofAnimatedSmoke", {"false"}, {"true"}, {"true"}, kNone},
    {"ofVoidParticles", {"false"}, kNone, kNone, kNone},
    {"ofWaterParticles", {"false"}, kNone, kNone, kNone},
    {"ofPortalParticles", {"false"}, kNone, kNone, kNone},
    {"ofPotionParticles", {"false"}, kNone, kNone, kNone},
    {"ofDrippingWaterLava", {"false"}, kNone, kNone, kNone},
    {"ofAnimatedTerrain", {"false"}, {"false"}, {"false"}, {"false"}},
    {"ofAnimatedItems", {"false"}, {"true"}, {"true"}, {"true"}},
    {"ofAaLevel", {"0"}, {"0"}, {"0"}, {"0"}},
    {"ofAfLevel", {"1"}, {"1"}, {"1"}, {"1"}},
};

const OptionPairs kShaderOptions = {{"cloudShadow", "false"},
                                    {"oldLighting", "false"},
                                    {"oldHandLight", "false"},
                                    {"tweakBlockDamage", "false"},
                                    {"shadowClipFrustrum", "true"}};

template <size_t N>
OptionPairs pairs_of(const Row (&rows)[N], std::string_view preset, bool shaders_active) {
  OptionPairs out;
  for (const Row& r : rows) {
    const Cell& c = preset == "laptop" ? r.laptop : preset == "max" ? r.max : preset == "shaders" ? r.shaders : r.standard;
    if (!c.plain) continue;
    out.emplace_back(r.key, shaders_active && c.with_shaders ? c.with_shaders : c.plain);
  }
  return out;
}

bool names_no_shader(std::string_view value) {
  std::string v = to_lower_ascii(trim_unicode_space(value));
  return v.empty() || v == "off" || v == "none" || v == "(none)" || v == "(internal)";
}

}  // namespace

std::string normalize_preset(std::string_view preset) {
  if (preset == "fps" || preset == "laptop") return "laptop";
  if (preset == "max" || preset == "ultra") return "max";
  if (preset == "shaders") return "shaders";
  return "standard";
}

uint32_t preset_ram_mb(std::string_view preset, uint64_t n) {
  // Columns: below 7000, 7000 to 13999, 14000 to 23999, 24000 and more.
  const size_t column = n > 23999 ? 3 : n > 13999 ? 2 : n >= 7000 ? 1 : 0;
  static constexpr uint32_t kLaptop[] = {2560, 3072, 3584, 3584};
  static constexpr uint32_t kMax[] = {3584, 4608, 6144, 7168};
  static constexpr uint32_t kStandard[] = {3072, 4096, 5120, 6144};
  if (preset == "laptop") return kLaptop[column];
  if (preset == "max") return kMax[column];
  return kStandard[column];
}

bool shaders_active_in(const fs::path& game_dir) {
  auto text = files::read_utf8(game_dir / "optionsshaders.txt");
  if (!text) return false;
  for (std::string_view line : split_lines(*text))
    if (starts_with(line, "shaderPack=")) return !names_no_shader(line.substr(11));
  return false;
}

PresetOptionFiles preset_option_pairs(std::string_view preset, bool shaders_active,
                                      const std::optional<std::string>& shader) {
  PresetOptionFiles out;
  out.options = pairs_of(kOptionsRows, preset, shaders_active);
  out.optionsof = pairs_of(kOptionsOfRows, preset, shaders_active);
  if (preset == "laptop") {
    out.optionsshaders = {{"shaderPack", "OFF"}};
  } else if (preset == "shaders") {
    out.optionsshaders = {{"shaderPack", shader.value_or(kEnhancedFile)}};
    out.optionsshaders.insert(out.optionsshaders.end(), kShaderOptions.begin(), kShaderOptions.end());
  } else if (shader) {
    out.optionsshaders = {{"shaderPack", *shader}};
    if (to_lower_ascii(*shader) != "off")
      out.optionsshaders.insert(out.optionsshaders.end(), kShaderOptions.begin(), kShaderOptions.end());
  } else if (shaders_active) {
    out.optionsshaders = kShaderOptions;  // the chosen pack stays as it is
  }
  return out;
}

Status apply_graphics_preset_files(const fs::path& game_dir, std::string_view preset,
                                   const std::optional<std::string>& shader) {
  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return fail(kGameDirFailed + files::describe_errno(ec.value()));
  bool active = false;
  if (preset == "max" || preset == "standard")
    active = shader ? !shader->empty() && to_lower_ascii(*shader) != "off" : shaders_active_in(game_dir);
  PresetOptionFiles pairs = preset_option_pairs(preset, active, shader);
  BM_TRY(merge_game_options(game_dir, "options.txt", ':', pairs.options));
  BM_TRY(merge_game_options(game_dir, "optionsof.txt", ':', pairs.optionsof));
  if (!pairs.optionsshaders.empty()) BM_TRY(merge_game_options(game_dir, "optionsshaders.txt", '=', pairs.optionsshaders));
  return {};
}

Result<PresetOutcome> apply_preset_with_mods(const LauncherSettings& settings, std::string_view preset_arg,
                                             uint64_t total_ram_mb) {
  const std::string preset = normalize_preset(preset_arg);
  fs::path game_dir;
  BM_TRY_ASSIGN(game_dir, usable_game_folder(settings.gameDir));

  PresetOutcome out{preset_ram_mb(preset, total_ram_mb), preset, {}, lock_game_dir(game_dir)};
  std::optional<std::string> shader;
  if (preset == "shaders") {
    std::vector<std::string> start;
    BM_TRY_ASSIGN(start, optional_mods_to_change(settings.enabledOptionalMods, settings.mcAuthUrl));
    // Vibrant wins when the list holds both; the other pack's mod goes, so the
    // modpack sync keeps exactly the chosen pack's file.
    const bool vibrant = contains_id(start, kVibrantShaderMod);
    shader = vibrant ? kVibrantFile : kEnhancedFile;
    out.mods = shader_pack_change(std::move(start), vibrant ? kVibrantShaderMod : kEnhancedShaderMod);
  } else {
    out.mods = ModListChange{};  // a stored list gets OptiFine; an unset one stays unset
  }
  BM_TRY(apply_graphics_preset_files(game_dir, preset, shader));
  return out;
}

}  // namespace bm::minecraft
