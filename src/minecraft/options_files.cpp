#include "minecraft/options_files.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/text/text.hpp"
#include "minecraft/servers_dat.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kCreateDirFailed = "Failed to create dir: ";
constexpr const char* kReadFailed = "Read error {}: {}";
constexpr const char* kWriteFailed = "Failed to write {}: {}";

// The search resumes behind each replacement, so text just put in is not matched again. `from`
// must not be empty: an empty one matches at every position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

struct ConfigRule {
  const char* file;
  const char* search;
  const char* replacement;
};

// Files are relative to "config". No replacement contains its own search text, so a changed file
// is skipped on the next run.
constexpr ConfigRule kConfigRules[] = {
    {"buildcraft/main.cfg", "B:updateCheck=true", "B:updateCheck=false"},
    {"Botania.cfg", "B:versionChecking.enabled=true", "B:versionChecking.enabled=false"},
    {"forge.cfg", "B:disableVersionCheck=false", "B:disableVersionCheck=true"},
    {"CodeChickenCore.cfg", "checkUpdates=true", "checkUpdates=false"},
    {"NEI/client.cfg", "checkUpdates=true", "checkUpdates=false"},
};

// The match is on plain text, not parsed JSON, hence one rule with a space after the colon and one
// without.
constexpr std::pair<const char*, const char*> kJourneyMapRules[] = {
    {"\"announceMod\": true", "\"announceMod\": false"},
    {"\"announceMod\":true", "\"announceMod\":false"},
    {"\"checkUpdates\": true", "\"checkUpdates\": false"},
    {"\"checkUpdates\":true", "\"checkUpdates\":false"},
};

}  // namespace

Status merge_options_file(const fs::path& path, char separator, const OptionPairs& pairs,
                          std::string_view when_missing) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(kCreateDirFailed + files::describe_errno(ec.value()));
  }
  // A file that cannot be read is left alone rather than replaced by the pairs
  // alone; a file in another encoding is merged byte for byte.
  std::string text;
  if (auto bytes = files::read_all(path)) {
    text = std::move(*bytes);
  } else if (files::metadata_readable(path)) {
    return fail(fmt(kReadFailed, files::path_text(path), bytes.error()));
  } else {
    text = when_missing;
  }

  std::vector<bool> applied(pairs.size(), false);
  std::string out;
  out.reserve(text.size() + pairs.size() * 24);
  for (std::string_view line : split_lines(text)) {
    size_t sep = line.find(separator);
    const std::pair<std::string, std::string>* match = nullptr;
    if (sep != std::string_view::npos) {
      std::string_view key = trim_unicode_space(line.substr(0, sep));
      for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first == key) {
          match = &pairs[i];
          applied[i] = true;
          break;
        }
      }
    }
    if (match) {
      out += match->first;
      out.push_back(separator);
      out += match->second;
    } else {
      out += line;
    }
    out.push_back('\n');
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (applied[i]) continue;
    out += pairs[i].first;
    out.push_back(separator);
    out += pairs[i].second;
    out.push_back('\n');
  }
  // Beside the file and renamed over it: a full disk never cuts the player's lines.
  if (auto w = files::replace_file(path, out); !w) return fail(fmt(kWriteFailed, files::path_text(path), w.error()));
  return {};
}

// The prefix must open the line. The default options.txt text has no such line, so a freshly
// written file still receives the default bindings.
bool has_key_bindings(std::string_view text) {
  for (std::string_view line : split_lines(text))
    if (line.starts_with("key_")) return true;
  return false;
}

std::string_view default_options_txt() {
  return "lang:ru_RU\n"
         "forceUnicodeFont:false\n"
         "resourcePacks:[\"RorEvidar-Faithful-x32-1.7.10.zip\"]\n"
         "renderDistance:10\n"
         "maxFps:260\n"
         "enableVsync:false\n"
         "mipmapLevels:0\n"
         "useVbo:true\n"
         "fboEnable:true\n"
         "guiScale:0\n"
         "gamma:0.5\n"
         "soundCategory_master:0.8\n"
         "soundCategory_music:0.2\n"
         "soundCategory_ambient:0.6\n"
         "autoJump:false\n";
}

Status merge_game_options(const fs::path& game_dir, std::string_view name, char separator, const OptionPairs& pairs) {
  std::string_view defaults = name == "options.txt"     ? default_options_txt()
                              : name == "optionsof.txt" ? default_optionsof_txt()
                                                        : std::string_view();
  return merge_options_file(game_dir / fs::path(name), separator, pairs, defaults);
}

std::string_view default_optionsof_txt() {
  return "ofFastMath:true\n"
         "ofFastRender:false\n"
         "ofSmoothFps:false\n"
         "ofSmoothWorld:true\n"
         "ofChunkLoading:0\n"
         "ofAnimatedTerrain:false\n"
         "ofAaLevel:0\n"
         "ofAfLevel:1\n";
}

const OptionPairs& default_key_bindings() {
  // Built once and kept for the whole run, so the reference stays valid. Each name starts with
  // "key_", so once merged they make has_key_bindings true and later runs leave the bindings
  // alone.
  static const OptionPairs pairs = {
      {"key_key.sprint", "29"},
      {"key_of.key.zoom", "46"},
      {"key_Boost Key", "41"},
      {"key_Mode Switch Key", "50"},
      {"key_Side Inventory Key", "24"},
      {"key_Hub Expand Key", "45"},
      {"key_Gravi Fly Key", "33"},
      {"key_Gravi Display Hud", "23"},
      {"key_Change Wand Focus", "47"},
      {"key_Misc Wand Toggle", "34"},
      {"key_Activate Hover Harness", "35"},
      {"key_Automagy.key.focusCrafting", "27"},
      {"key_Baubles Inventory", "37"},
      {"key_key.journeymap.map_toggle", "36"},
      {"key_key.journeymap.create_waypoint", "48"},
      {"key_key.journeymap.minimap_type", "26"},
      {"key_key.journeymap.minimap_preset", "43"},
      {"key_invtweaks.key.sort", "19"},
      {"key_Переключить планер", "11"},
      {"key_Очки откровения", "40"},
      {"key_railcraft.keybind.loco.mode", "39"},
      {"key_schematica.key.load", "181"},
      {"key_schematica.key.save", "55"},
      {"key_schematica.key.control", "74"},
  };
  return pairs;
}

void apply_mod_config_tweaks(const fs::path& game_dir) {
  const fs::path config = game_dir / "config";
  for (const auto& rule : kConfigRules) {
    fs::path file = config / rule.file;
    auto text = files::read_utf8(file);
    if (!text || text->find(rule.search) == std::string::npos) continue;
    (void)files::replace_file(file, replace_all(std::move(*text), rule.search, rule.replacement));
  }

  std::error_code ec;
  fs::directory_iterator it(game_dir / "journeymap" / "config", ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path file = it->path() / "journeymap.core.config";
    auto text = files::read_utf8(file);
    if (!text) continue;
    std::string changed = *text;
    for (const auto& [from, to] : kJourneyMapRules) changed = replace_all(std::move(changed), from, to);
    if (changed != *text) (void)files::replace_file(file, changed);
  }
}

ServerEntry decide_server_entry(const std::optional<std::string>& session_host,
                                const std::optional<uint16_t>& session_port,
                                const std::optional<std::string>& session_name, const std::string& manifest_host,
                                uint16_t manifest_port) {
  // Each value falls back by itself: a session host without a session port is paired with the
  // manifest's port.
  std::string host = session_host.value_or(manifest_host);
  uint16_t port = session_port.value_or(manifest_port);
  ServerEntry e;
  e.name = session_name.value_or(default_server_name());
  // 25565 is Minecraft's default port and is left out; host "h" with port 25566 gives "h:25566".
  e.ip = port == 25565 ? host : fmt("{}:{}", host, port);
  return e;
}

void prepare_option_files(const fs::path& game_dir, const ServerEntry& server) {
  const fs::path servers = game_dir / "servers.dat";
  if (!files::metadata_readable(servers)) {
    (void)write_servers_dat(servers, server.name, server.ip);
  } else if (auto bytes = files::read_all(servers); bytes && is_legacy_servers_dat(*bytes)) {
    (void)write_servers_dat(servers, server.name, server.ip);
  }

  apply_mod_config_tweaks(game_dir);

  const fs::path options = game_dir / "options.txt";
  if (!files::metadata_readable(options)) (void)files::replace_file(options, default_options_txt());
  const fs::path optionsof = game_dir / "optionsof.txt";
  if (!files::metadata_readable(optionsof)) (void)files::replace_file(optionsof, default_optionsof_txt());

  // Any "key_" line means the player (or an earlier launch) chose bindings.
  auto current = files::read_all(options);
  if (!has_key_bindings(current ? *current : std::string())) (void)merge_options_file(options, ':', default_key_bindings());

  const fs::path splash = game_dir / "config" / "splash.properties";
  if (!files::metadata_readable(splash)) {
    std::error_code ec;
    fs::create_directories(splash.parent_path(), ec);
    (void)files::write_whole(splash, "enabled=false\n");
  }
}

}  // namespace bm::minecraft
