#pragma once
// The cloud backup of the game's option files and the JourneyMap waypoints:
// which files go up (with their size limits), the launcher API calls, and
// which received files may be written back into the game folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "auth/api_call.hpp"
#include "auth/tokens.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

namespace fs = std::filesystem;

inline constexpr uint64_t kMaxOptionFileBytes = 131072;  // each of options.txt, optionsof.txt
inline constexpr size_t kMaxBackupMembers = 240;        // option files included
inline constexpr uint64_t kMaxBackupBytes = 491520;     // file content before Base64, option files included
// A full backup within the limits is about 0.7 MB of JSON; the answer read is
// bounded well above that.
inline constexpr size_t kMaxBackupAnswerBytes = 8u << 20;

inline constexpr const char* kNothingToBackUp =
    "Не найдено настроек (options.txt) или меток JourneyMap — сначала запустите игру";
inline constexpr const char* kNoBackupYet = "Облачный бэкап ещё не создавался";
inline constexpr const char* kBackupWithoutFiles = "Бэкап не содержит файлов";

// CloudBackupFiles: relative path with "/" -> the file's bytes in standard
// Base64. The keys come out in ascending order.
json::Json collect_backup_files(const fs::path& game_dir);
// Adds the "json" files under `dir` (depth first, in listing order) while the
// member and byte limits allow; every failure inside is skipped.
void collect_waypoint_files(const fs::path& game_dir, const fs::path& dir, json::Json& files, uint64_t& total);

std::string to_forward_slashes(std::string_view path);
bool is_allowed_path_char(char32_t c);
bool is_valid_path_segment(std::string_view segment);
// Only "options.txt", "optionsof.txt" and waypoint files under
// "journeymap/data/mp/<world>/<folder>/..." may be restored.
bool is_restorable_backup_path(std::string_view key);

// GET {base}/api/launcher/cloud-backup (?meta=1), 15 s.
ApiReply load_cloud_backup(std::string_view mc_auth_url, const std::string& token, bool meta);
// PUT {base}/api/launcher/cloud-backup with {"files": files}, 20 s.
ApiReply save_cloud_backup(std::string_view mc_auth_url, const std::string& token, const json::Json& files);

struct CloudRestoreResult {
  uint64_t restoredFiles = 0;
  json::Json updatedAt;  // as the backup gave it; null when absent
  uint64_t waypointCount = 0;
};
json::Ordered cloud_restore_result_to_json(const CloudRestoreResult& r);

// Writes the acceptable members of a full backup answer into the game folder,
// each through a temporary file renamed over the target.
Result<CloudRestoreResult> restore_backup_files(const fs::path& game_dir, const json::Json& answer);

// The blocking bodies of the three commands, under the retry rule of
// authorised calls.
Result<json::Json> get_cloud_backup_meta_task(WorkCopy& work, const TokenHome& home);
Result<json::Json> backup_cloud_profile_task(WorkCopy& work, const TokenHome& home, const fs::path& game_dir);
Result<CloudRestoreResult> restore_cloud_profile_task(WorkCopy& work, const TokenHome& home, const fs::path& game_dir);

}  // namespace bm::auth
