#pragma once
// Graphics presets: one click sets the Java heap from the machine's memory,
// records the preset, adjusts the optional mods and writes a fixed set of
// values into the game's three option files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "state/settings.hpp"
#include "minecraft/game_dir_lock.hpp"
#include "minecraft/optional_mod_choice.hpp"
#include "minecraft/options_files.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// "laptop", "max", "shaders" or "standard" (exact, case-sensitive ids).
std::string normalize_preset(std::string_view preset);

// The heap in MB for a normalised preset on a machine of `total_ram_mb`.
uint32_t preset_ram_mb(std::string_view preset, uint64_t total_ram_mb);

// Whether optionsshaders.txt names a shader pack (its first shaderPack= line).
bool shaders_active_in(const fs::path& game_dir);

// The pairs a preset writes into options.txt, optionsof.txt and
// optionsshaders.txt (the last may be empty: the file is not touched).
struct PresetOptionFiles {
  OptionPairs options, optionsof, optionsshaders;
};
// `shaders_active` is S for "max" and "standard"; `shader` is a handed
// shader file name.
PresetOptionFiles preset_option_pairs(std::string_view preset, bool shaders_active,
                                      const std::optional<std::string>& shader);

// Merges the preset into the three files of the game folder.
Status apply_graphics_preset_files(const fs::path& game_dir, std::string_view preset,
                                   const std::optional<std::string>& shader);

// The preset's own fields, to be written onto the settings current at the
// end, and the game-folder lock, held until the caller has stored them.
struct PresetOutcome {
  uint32_t ramMb = 0;
  std::string graphicsPreset;
  ModListChange mods;
  GameDirLock lock;
};

// The blocking work of `apply_graphics_preset` on a settings copy, under the
// game-folder lock. `total_ram_mb` is the machine's memory, probed by the caller.
Result<PresetOutcome> apply_preset_with_mods(const LauncherSettings& settings, std::string_view preset,
                                             uint64_t total_ram_mb);

}  // namespace bm::minecraft
