#pragma once
// The application configuration the program carries in itself: identity and
// version, the one window, the page's content security policy, the updater
// settings and the embedded front-end files with the way they are served.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// One file of the front end's build output, stored Brotli-compressed.
struct AssetEntry {
  std::string_view path;                // exact request path, "/index.html"
  std::span<const unsigned char> stored;  // Brotli stream
  size_t served_size;                   // length after decompression
};

// The table generated at build time from the front end's dist folder.
struct AssetTable {
  std::span<const AssetEntry> entries;
  // Policy hashes for every HTML page ("'sha256-...'"), from the script modules.
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
};

struct Rgba {
  uint8_t r, g, b, a;
};

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title;
  int width = 440, height = 740;
  int min_width = 420, min_height = 680;
  int max_width = 900, max_height = 1000;
  bool visible = false;  // created hidden; shown by the page or the start-up fallback
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, focus = true;
  Rgba background{9, 9, 9, 255};
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // the release feed
  std::string pubkey;                  // Base64 of the minisign public-key file
  std::string windows_install_mode = "quiet";
};

struct PackageInfo {
  std::string name;
  std::string version;  // "1.0.16"
  std::string description;
  std::string authors;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string dev_url;  // development builds only; release builds never use it
  WindowConfig window;
  std::string security_policy;
  std::vector<std::string> icons;
  UpdaterConfig updater;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  const AssetTable* assets = nullptr;
};

inline constexpr std::string_view kProductName = "Brindlemoor Launcher";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kStyleNoncePlaceholder = "__BM_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__BM_SCRIPT_NONCE__";

// True for addresses of the app's own origin ("app://localhost/..."): the only
// place the window may navigate to and the only sender the bridge accepts.
bool is_app_origin_uri(std::string_view uri);

// The page's policy as the configuration states it; the served header adds
// nonces and hashes to it.
std::string_view content_security_policy();

// Every value is a literal of the program: nothing is read from disk.
AppContext build_app_context(const AssetTable& assets);

// A fresh nonce: 8 bytes of the system's cryptographic random source as an
// unsigned 64-bit number in decimal.
std::string fresh_nonce();

struct ServedAsset {
  int status = 200;  // 404 for a path the table does not hold
  std::string content_type;
  std::string body;
  std::optional<std::string> security_policy;  // only on HTML pages
};

using NonceSource = std::function<std::string()>;

std::string content_type_for(std::string_view path);

// The page's text with each nonce placeholder replaced by its own fresh nonce,
// and the policy header that admits exactly those nonces and the hashes.
struct NoncedPage {
  std::string text;
  std::string policy;
};
NoncedPage fill_nonces(std::string_view page, std::string_view policy, const AssetTable& assets,
                       const NonceSource& nonce);

// Answers one request of the app origin from the table.
ServedAsset serve_asset(const AssetTable& assets, std::string_view path, std::string_view policy,
                        const NonceSource& nonce = fresh_nonce);

// Decompresses one stored entry; an error when the stream is damaged.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

}  // namespace bm
