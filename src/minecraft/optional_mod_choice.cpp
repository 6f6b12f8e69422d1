#include "minecraft/optional_mod_choice.hpp"

#include <algorithm>

#include "minecraft/modpack.hpp"

namespace bm::minecraft {

Result<std::vector<std::string>> optional_mods_to_change(const std::optional<std::vector<std::string>>& stored,
                                                         const std::string& mc_auth_url) {
  if (stored) return *stored;
  std::vector<OptionalModEntry> mods;
  BM_TRY_ASSIGN(mods, fetch_optional_mods(mc_auth_url));
  return collect_default_enabled_ids(std::move(mods));
}

bool contains_id(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A second call leaves the list unchanged.
void prefer_optifine(std::vector<std::string>& ids) {
  remove_shaders_mod(ids);
  if (!contains_id(ids, "optifine")) ids.push_back("optifine");
}

ModListChange shader_pack_change(std::vector<std::string> start, const std::string& pack_mod) {
  const std::string other = pack_mod == kVibrantShaderMod ? kEnhancedShaderMod : kVibrantShaderMod;
  return {std::move(start), {pack_mod}, {other}};
}

std::optional<std::vector<std::string>> changed_mod_list(std::optional<std::vector<std::string>> current,
                                                         const ModListChange& change) {
  if (!current) current = change.start;
  if (!current) return std::nullopt;
  std::vector<std::string>& ids = *current;
  prefer_optifine(ids);
  for (const auto& id : change.disable) std::erase(ids, id);
  for (const auto& id : change.enable)
    if (!contains_id(ids, id)) ids.push_back(id);
  return current;
}

}  // namespace bm::minecraft
