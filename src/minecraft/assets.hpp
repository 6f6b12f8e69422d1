#pragma once
// Game assets: the asset index of the installed version and the objects of the
// content-addressed store under assets/objects.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "minecraft/progress_reporter.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// The version file's `assetIndex`.`id` when a string, else "1.7.10".
std::string asset_index_id(const json::Json& version_file);

// assets/objects/<first two>/<hash>. Only a SHA-1 name (40 hexadecimal digits)
// has an object path: anything else could not be verified and could name a
// place outside the store.
std::optional<fs::path> asset_object_path(const fs::path& assets_dir, std::string_view hash);

// True when the object file's metadata cannot be read (a folder counts as
// present). A hash without an object path is never missing.
bool asset_object_missing(const fs::path& assets_dir, std::string_view hash);

// The hashes of the missing objects, by ascending resource name; a hash is
// listed once per name that has it.
std::vector<std::string> collect_missing_asset_hashes(const json::Json& objects, const fs::path& assets_dir);

// "Загрузка ресурсов игры ({}/{})..." before missing object i of n, sent for
// every 25th object only; at 60 + (i * 15) / max(n, 1).
std::optional<ProgressStep> asset_download_progress(uint64_t i, uint64_t n);

}  // namespace bm::minecraft

namespace bm::http {
class Client;
}

namespace bm::minecraft {

// The asset step: reports "Проверка ассетов Minecraft 1.7.10..." at 60, makes
// sure the asset index is present (fetched from `assetIndex`.`url` when
// missing, and once more when the present one cannot be read), then fetches
// every missing object from {resources_base}/{first two}/{hash}. An object
// that fails, or whose content is not its SHA-1 name, stays missing. Fails only
// when the index cannot be fetched; answers the asset index id.
Result<std::string> install_assets(const fs::path& game_dir, const json::Json& version_file,
                                   const std::string& resources_base, http::Client& client,
                                   const ProgressReporter& progress);

}  // namespace bm::minecraft
