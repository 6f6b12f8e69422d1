#pragma once
// A short diagnosis of the game's last crash for the crash card: which file,
// a title and hint in Russian, the likely culprit, an action the card can offer
// and the tail of the log. Reads only; nothing is written or sent.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "minecraft/game_sink.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

struct CrashTail {
  std::string source;  // the file diagnosed, relative to the game folder
  std::string title;
  std::optional<std::string> hint;
  std::optional<std::string> culprit;
  std::optional<std::string> actionKind;  // "increase_ram", "disable_shaders", "repair_client"
  std::string tail;
};
json::Ordered crash_tail_to_json(const CrashTail& t);

// The file of `folder` named prefix...ext with the latest last-write time among
// those written 0-240 whole seconds before `now`.
std::optional<fs::path> newest_file_with_prefix(const fs::path& folder, std::string_view prefix, std::string_view ext,
                                                std::chrono::system_clock::time_point now);

// The errored mod of Forge's state table, a crash report's description, or the
// class name of an exception line.
std::optional<std::string> find_crash_culprit(std::string_view text);

std::string memory_hint(uint32_t ram_mb);

// Never fails: missing or unreadable files give empty text.
CrashTail diagnose_crash(const fs::path& game_dir, uint32_t ram_mb,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Hands logs/latest.log to the desktop's default application.
Status open_latest_log(const UriOpener& open_uri, const fs::path& game_dir);

}  // namespace bm::minecraft
