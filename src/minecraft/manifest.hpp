#pragma once
// The server's modpack manifest: its records, the strict reading rules, the
// fetch with each caller's texts and limits, and the written form of an
// optional mod for the front end. Fetched fresh on every use, never stored.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/net/http.hpp"
#include "common/result.hpp"

namespace bm::minecraft {

struct AuthlibEntry {
  std::string path;                    // relative to the game folder
  std::optional<std::string> urlPath;  // under filesBaseUrl
  std::optional<std::string> sha256;   // absent: an existing jar is used unhashed
  std::string fallbackUrl;             // used when urlPath is absent
};

struct ManifestFile {
  std::string path;  // relative to the game folder, "/" separated
  std::string urlPath;
  std::string sha256;    // 64 lower-case hex digits
  std::string category;  // "mod", "optional_mod", "shaderpack", ...
  std::optional<std::string> optionalModId;
};

struct OptionalModEntry {
  std::string id;
  std::string name;
  std::string version;
  std::string category;
  std::string description;
  bool defaultEnabled = false;
  std::vector<std::string> conflictsWith;
  std::vector<std::string> files;  // informational only
};

struct ModpackManifest {
  std::string minecraftVersion;
  std::optional<std::string> forgeVersion;
  std::string yggdrasilUrl;
  std::string filesBaseUrl;
  std::string serverHost;
  uint16_t serverPort = 0;
  AuthlibEntry authlibInjector;
  std::vector<OptionalModEntry> optionalMods;
  std::vector<ManifestFile> files;
};

// Applies the reading rules to a whole body; the error is the reader's detail
// (fetch_manifest does not pass it on).
Result<ModpackManifest> parse_manifest(std::string_view body);

// Who fetches the manifest: its client limits and its texts ("{}" filled with
// the client's error text, or with the status number / status error text).
struct ManifestCaller {
  http::ClientOptions client;
  const char* transport_text;
  const char* status_text;
  const char* parse_text;
  bool status_text_takes_error = false;  // true: only 400-599 fail, worded by the client
};

// The launch: 15 s to connect, 600 s for the whole request.
extern const ManifestCaller kLaunchManifest;
// The optional-mod list: 15 s per request.
extern const ManifestCaller kOptionalModsManifest;
// The repair: 120 s per request.
extern const ManifestCaller kRepairManifest;

// GET {mcAuthUrl without trailing "/"}/api/launcher/manifest, no authorisation.
Result<ModpackManifest> fetch_manifest(http::Client& client, std::string_view mc_auth_url, const ManifestCaller& caller);

// Builds the caller's own client first ("HTTP client error: {}" when it cannot).
Result<ModpackManifest> fetch_manifest(std::string_view mc_auth_url, const ManifestCaller& caller);

// {"id","name","version","category","description","defaultEnabled","conflictsWith","files"}, every key written.
json::Ordered optional_mod_to_json(const OptionalModEntry& mod);
// The array of the mods in manifest order (the answer of get_optional_mods).
json::Ordered optional_mods_to_json(const std::vector<OptionalModEntry>& mods);
// The same as compact JSON text.
std::string optional_mods_to_text(const std::vector<OptionalModEntry>& mods);

}  // namespace bm::minecraft
