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

}  // namespace bm::minecraft
