#pragma once
// The game's own configuration files in the game folder: the key/value option
// files (options.txt, optionsof.txt, optionsshaders.txt), their defaults and the
// modpack's key bindings, the update-check switches of mod configs and Forge's
// splash setting.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// Ordered (key, value) pairs to merge into an options file.
using OptionPairs = std::vector<std::pair<std::string, std::string>>;

// Rewrites the file: every line whose trimmed key (text before the first
// separator) equals a pair's key gets that pair's value, keys not found are
// appended in list order; "\n" endings and a final "\n". Lines that are not
// valid UTF-8 are kept byte for byte. A missing file starts as `when_missing`.
// The new text goes to a temporary file renamed over the old one, which keeps
// its permissions. Errors: "Failed to create dir: {}", "Failed to write {}: {}".
Status merge_options_file(const fs::path& path, char separator, const OptionPairs& pairs,
                          std::string_view when_missing = {});

// True when some line starts with "key_" (no trimming).
bool has_key_bindings(std::string_view text);

// Contents written whole when the files are missing.
std::string_view default_options_txt();
std::string_view default_optionsof_txt();
// merge_options_file on the game folder's file `name`; a missing options.txt or
// optionsof.txt starts as its default file, so the game's defaults are not lost
// to a pack or preset chosen before the first launch.
Status merge_game_options(const fs::path& game_dir, std::string_view name, char separator, const OptionPairs& pairs);
// The modpack's key bindings, merged into options.txt when it has none.
const OptionPairs& default_key_bindings();

// Switches off update checks in the mod configs under config/ and in every
// journeymap/config/*/journeymap.core.config; creates nothing, never fails.
void apply_mod_config_tweaks(const fs::path& game_dir);

// The one entry of servers.dat as the launch decides it.
struct ServerEntry {
  std::string name;
  std::string ip;  // host, or host:port when the port is not 25565
};

// The session's values win over the manifest's; the name falls back to the
// built-in display name.
ServerEntry decide_server_entry(const std::optional<std::string>& session_host,
                                const std::optional<uint16_t>& session_port,
                                const std::optional<std::string>& session_name, const std::string& manifest_host,
                                uint16_t manifest_port);

// The option-file step of the launch: servers.dat (written when missing or
// legacy), mod config tweaks, default options.txt / optionsof.txt, key bindings,
// config/splash.properties. Every failure inside is ignored.
void prepare_option_files(const fs::path& game_dir, const ServerEntry& server);

}  // namespace bm::minecraft
