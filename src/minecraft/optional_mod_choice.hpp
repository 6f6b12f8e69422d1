#pragma once
// How a visual pack or a graphics preset changes the player's optional-mod
// list: OptiFine on, the old shaders mod off, starting from the stored list or
// from the modpack's defaults.
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace bm::minecraft {

// The stored list, or the ids the manifest enables by default. When the list
// is unset and the manifest cannot be fetched this fails with the fetch's
// text: storing an empty list instead would make the next launch delete every
// default mod.
Result<std::vector<std::string>> optional_mods_to_change(const std::optional<std::vector<std::string>>& stored,
                                                         const std::string& mc_auth_url);

// Removes every "shaders-mod" and appends "optifine" when it is missing.
void prefer_optifine(std::vector<std::string>& ids);

bool contains_id(const std::vector<std::string>& ids, const std::string& id);

// The optional mods that carry the two shader packs' files.
inline constexpr const char* kVibrantShaderMod = "shader-sildurs-vibrant-lite";
inline constexpr const char* kEnhancedShaderMod = "shader-sildurs-enhanced-default";

// What a pack or preset does to the optional-mod list. It is applied when the
// work stores its result, to the list stored then, so a list saved while the
// work ran is kept.
struct ModListChange {
  // The list the work started from (stored, or the manifest's defaults): used
  // only when no list is stored at the end. None: an unset list stays unset.
  std::optional<std::vector<std::string>> start;
  std::vector<std::string> enable;   // appended when missing, after "optifine"
  std::vector<std::string> disable;  // every copy removed
};

// The change that keeps a chosen shader pack's file: OptiFine on, the old
// shaders mod off, the pack's own mod on and the other pack's mod off.
ModListChange shader_pack_change(std::vector<std::string> start, const std::string& pack_mod);

// The list after the change, from `current` (the list stored now).
std::optional<std::vector<std::string>> changed_mod_list(std::optional<std::vector<std::string>> current,
                                                         const ModListChange& change);

}  // namespace bm::minecraft
