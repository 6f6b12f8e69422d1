#pragma once
// The Minecraft installation of the game folder: the authentication agent,
// the Mojang version file and client jar, the Forge rows, the version file's
// libraries and natives, the splash jar, and the class path they make.
// Everything but the agent is fetched only when missing; what is fetched is
// checked against the SHA-1 and size its publisher gives.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/net/endpoints.hpp"
#include "common/net/http.hpp"
#include "common/result.hpp"
#include "minecraft/libraries.hpp"
#include "minecraft/manifest.hpp"
#include "minecraft/progress_reporter.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

struct MinecraftSources {
  std::string versionManifestUrl;
  LibraryBases libraries;
};
MinecraftSources minecraft_sources(const Endpoints& endpoints);

struct MinecraftInstall {
  json::Json versionFile;             // read by the asset step
  std::vector<fs::path> classPath;    // splash jar, Forge rows, libraries, client jar
  fs::path nativesDir;                // versions/{v}/natives
};

// Reports "Проверка authlib-injector..." at 34, then keeps the agent jar at
// the manifest's path when it exists and matches its SHA-256 (or none is
// given), else fetches it from {filesBaseUrl}/{urlPath} or `fallbackUrl` and
// checks it. Answers the jar's path.
Result<fs::path> install_authlib_injector(const fs::path& game_dir, const ModpackManifest& manifest,
                                          http::Client& client, const ProgressReporter& progress);

// Reports "Проверка Minecraft 1.7.10 и библиотек..." at 42, then brings
// versions/{version}, libraries and tools up to date and creates
// assets/indexes and assets/objects.
Result<MinecraftInstall> install_minecraft(const fs::path& game_dir, std::string_view version,
                                           const MinecraftSources& sources, http::Client& client,
                                           const ProgressReporter& progress);

// Downloads `d` to `target` and checks it against the SHA-1 and size that
// `d` gives; a file that fails the check is deleted.
Status fetch_verified(http::Client& client, const VersionDownload& d, const fs::path& target);

// "Контрольная сумма файла {} не совпала".
std::string digest_mismatch_text(const fs::path& file);

}  // namespace bm::minecraft
