#pragma once
// The modpack in the game folder: the player's optional-mod choice turned into
// the files to keep, their SHA-256 check and download, and the removal of mod
// jars and managed shader packs that the choice leaves out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/net/http.hpp"
#include "common/result.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/present_files.hpp"
#include "minecraft/progress_reporter.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

using EnabledMods = std::unordered_set<std::string>;

// Ids of the entries whose `defaultEnabled` is true.
EnabledMods enabled_mod_defaults(const std::vector<OptionalModEntry>& mods);
// The first entry with this id, or nullptr.
const OptionalModEntry* find_optional_mod(const std::vector<OptionalModEntry>& mods, std::string_view id);
// No setting: the defaults. A setting: its ids in order, each dropped when the
// manifest does not offer it or when one of its own `conflictsWith` has joined.
EnabledMods resolve_enabled_mods(const std::optional<std::vector<std::string>>& enabled,
                                 const std::vector<OptionalModEntry>& mods);
// The files without `optionalModId` or of an enabled mod, in manifest order.
std::vector<const ManifestFile*> files_for_enabled_mods(const std::vector<ManifestFile>& files,
                                                        const EnabledMods& enabled);
// Names of every shader-pack file of the manifest, selected or not.
std::unordered_set<std::string> managed_shader_packs(const std::vector<ManifestFile>& files);

// The ids with `defaultEnabled`, in manifest order.
std::vector<std::string> collect_default_enabled_ids(std::vector<OptionalModEntry> mods);
// Removes every "shaders-mod"; the others keep their order.
void remove_shaders_mod(std::vector<std::string>& ids);

// "Загрузка сборки ({}/{})..." before downloading file i of n, at
// 78 + (i + 1) * 18 / max(n, 1).
ProgressStep modpack_download_progress(uint64_t i, uint64_t n);

struct SyncCounts {
  uint64_t checked = 0;   // selected files processed
  uint64_t repaired = 0;  // files fetched
  uint64_t removed = 0;   // files deleted by the clean-up
  bool operator==(const SyncCounts&) const = default;
};

// Makes the game folder hold the selected files with their digests, then
// removes stale jars from "mods" and managed shader packs from "shaderpacks".
// The first failed or mismatching download ends it before any clean-up.
// `progress` is told only about files that need a download. `early`, when
// given, is a check that start_modpack_check began with the same arguments.
Result<SyncCounts> sync_modpack_files(const fs::path& game_dir, const ModpackManifest& manifest,
                                      const std::optional<std::vector<std::string>>& enabled, http::Client& client,
                                      const ProgressReporter& progress, EarlyPresentCheck* early = nullptr);

// The check of the selected files already present, started now on threads of
// its own so that a launch can go on with its earlier steps meanwhile; a sync
// given it takes its answers from it.
EarlyPresentCheck start_modpack_check(const fs::path& game_dir, const ModpackManifest& manifest,
                                      const std::optional<std::vector<std::string>>& enabled);

// The manifest's optional mods, fetched with a client of its own (15 s per
// request) from {mcAuthUrl}/api/launcher/manifest.
Result<std::vector<OptionalModEntry>> fetch_optional_mods(const std::string& mc_auth_url);

}  // namespace bm::minecraft
