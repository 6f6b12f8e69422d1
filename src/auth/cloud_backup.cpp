#include "auth/cloud_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/io/files.hpp"
#include "common/io/unique_fd.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/base64.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kFetchError = "Ошибка загрузки облачного бэкапа: {}";
constexpr const char* kFetchFailed = "Не удалось получить облачный бэкап";
constexpr const char* kSaveError = "Ошибка сохранения бэкапа: {}";
constexpr const char* kSaveFailed = "Не удалось сохранить бэкап в облако";

constexpr std::string_view kWaypointPrefix = "journeymap/data/mp/";
constexpr int kMaxWalkDepth = 32;

// The bytes of a regular file, opened without blocking, when its size allows
// it: `fits(size)` is asked before any byte is read, and a file that grew
// past `max_bytes` meanwhile is left out too.
template <class Fits>
std::optional<std::string> read_if_fits(const fs::path& path, uint64_t max_bytes, Fits&& fits) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st;
  std::optional<std::string> out;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes &&
      fits(static_cast<uint64_t>(st.st_size))) {
    std::string bytes;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        if (fits(bytes.size())) out = std::move(bytes);
        break;
      }
      if (bytes.size() + static_cast<size_t>(n) > max_bytes) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
  }
  return out;
}

bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // A leading dot alone starts a hidden name, not an extension: ".json" is refused, "home.JSON"
  // accepted.
  if (dot == std::string_view::npos || dot == 0) return false;
  return to_lower_ascii(name.substr(dot + 1)) == "json";
}

// Decodes one UTF-8 sequence at `pos`; none for a broken one.
std::optional<char32_t> next_code_point(std::string_view s, size_t& pos) {
  auto lead = static_cast<unsigned char>(s[pos]);
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > s.size() || !is_valid_utf8(s.substr(pos, len))) return std::nullopt;
  // The mask strips the length bits from the lead byte. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29
  // gives E9, all in hex.
  char32_t c = len == 1 ? lead : lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  // pos moves only on success, so a caller must stop at a broken sequence or it would loop
  // forever.
  pos += len;
  return c;
}

// Recurses depth first and adds to files and total, which the whole walk shares. Folders and files
// that cannot be read are skipped silently, so a backup may be partial without an error.
void walk_waypoints(const fs::path& game_dir, const fs::path& dir, json::Json& files, uint64_t& total,
                    std::set<std::pair<dev_t, ino_t>>& visited, int depth) {
  struct stat st;
  // A folder link that leads back into the walked tree is entered once.
  if (depth > kMaxWalkDepth || ::stat(dir.c_str(), &st) != 0 || !visited.emplace(st.st_dev, st.st_ino).second) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path path = it->path();
    struct stat entry;
    // stat follows links, so a linked folder is walked and a linked file is read like a plain one.
    if (::stat(path.c_str(), &entry) != 0) continue;
    if (S_ISDIR(entry.st_mode)) {
      walk_waypoints(game_dir, path, files, total, visited, depth + 1);
      continue;
    }
    // The member count includes the option files collected earlier, since they sit in the same
    // object.
    if (!S_ISREG(entry.st_mode) || !has_json_extension(path.filename().string()) || files.size() >= kMaxBackupMembers)
      continue;
    // total covers the raw bytes of earlier files, before base64 lengthens them. If 10 bytes are
    // left, an 11-byte file is passed over and a later 10-byte file still goes in.
    auto bytes = read_if_fits(path, kMaxBackupBytes, [&](uint64_t size) { return total + size <= kMaxBackupBytes; });
    if (!bytes) continue;  // unreadable, or it does not fit: a smaller file further on still may
    // Purely textual, so a file reached through a linked folder keeps the path under the game
    // folder by which it was found.
    fs::path relative = path.lexically_relative(game_dir);
    if (relative.empty() || *relative.begin() == "..") continue;
    total += bytes->size();
    files[to_forward_slashes(to_valid_utf8(relative.string()))] = base64::encode(*bytes);
  }
}

ApiCall cloud_call(const launcher_api::Endpoint& endpoint, std::string path, const char* no_answer,
                   const char* refusal) {
  ApiCall call;
  call.method = std::string(endpoint.method);
  call.path = std::move(path);
  call.limit = endpoint.timeout;
  call.no_answer_pattern = no_answer;
  call.fixed_refusal = refusal;
  // With style B a body that is not JSON gives the fixed bad-answer text, not a parse error.
  call.style = ReplyStyle::B;
  call.max_body = kMaxBackupAnswerBytes;
  return call;
}

}  // namespace

std::string to_forward_slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool is_allowed_path_char(char32_t c) {
  // Refuses the control characters below 0x20, DEL, and the range up to 0x9F.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  switch (c) {
    case '"': case '*': case ':': case '<': case '>': case '?': case '|':
      return false;
    default:
      return true;
  }
}

bool is_valid_path_segment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  // Windows drops a trailing dot or space from names, so such a segment could land on a different
  // file there.
  return segment.back() != '.' && segment.back() != ' ';
}

// Decides which keys of a downloaded backup may become files: the two option files by exact name,
// or a .json file deep enough under the waypoint folder. restore_backup_files relies on it to keep
// writes within the game folder.
bool is_restorable_backup_path(std::string_view key) {
  // The limit counts bytes, not characters, so Cyrillic names reach it after about half as many
  // letters.
  if (key.empty() || key.size() > 240) return false;
  // ".." is refused anywhere, even inside a name such as "a..b.json".
  if (key.find("..") != std::string_view::npos || key.find('\\') != std::string_view::npos ||
      key.find("//") != std::string_view::npos || key.front() == '/' || key.back() == '/')
    return false;
  for (size_t pos = 0; pos < key.size();) {
    auto c = next_code_point(key, pos);
    if (!c || !is_allowed_path_char(*c)) return false;
  }
  // The length picks the only name possible: the waypoint prefix alone has 19 bytes, so a key of
  // 13 or 11 bytes cannot be a waypoint.
  if (key.size() == 13) return key == "optionsof.txt";
  if (key.size() == 11) return key == "options.txt";
  if (!starts_with(key, kWaypointPrefix) || !ends_with(to_lower_ascii(key), ".json")) return false;
  size_t segments = 0;
  for (size_t start = 0;;) {
    size_t slash = key.find('/', start);
    // For the last segment slash is npos, and the oversized length is clipped to the end of the
    // key.
    if (!is_valid_path_segment(key.substr(start, slash - start))) return false;
    ++segments;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // "journeymap/data/mp/World/home.json" has five segments and passes;
  // "journeymap/data/mp/home.json" has four and does not.
  return segments >= 5;
}

// Starts with an empty visited set, while total carries on from the caller, so the option files
// already use up part of the size limit.
void collect_waypoint_files(const fs::path& game_dir, const fs::path& dir, json::Json& files, uint64_t& total) {
  std::set<std::pair<dev_t, ino_t>> visited;
  walk_waypoints(game_dir, dir, files, total, visited, 0);
}

json::Json collect_backup_files(const fs::path& game_dir) {
  json::Json files = json::Json::object();
  uint64_t total = 0;
  for (const char* name : {"options.txt", "optionsof.txt"}) {
    // The option files come first and answer only to their own size limit, hence a fits that
    // accepts everything.
    auto bytes = read_if_fits(game_dir / name, kMaxOptionFileBytes, [](uint64_t) { return true; });
    if (!bytes) continue;
    total += bytes->size();
    files[name] = base64::encode(*bytes);
  }
  const fs::path waypoints = game_dir / "journeymap" / "data" / "mp";
  struct stat st;
  if (::stat(waypoints.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) collect_waypoint_files(game_dir, waypoints, files, total);
  return files;
}

ApiReply load_cloud_backup(std::string_view mc_auth_url, const std::string& token, bool meta) {
  const auto& e = launcher_api::kCloudBackupGet;
  return call_api(mc_auth_url, token,
                  cloud_call(e, std::string(e.path) + (meta ? "?meta=1" : ""), kFetchError, kFetchFailed));
}

ApiReply save_cloud_backup(std::string_view mc_auth_url, const std::string& token, const json::Json& files) {
  const auto& e = launcher_api::kCloudBackupPut;
  ApiCall call = cloud_call(e, std::string(e.path), kSaveError, kSaveFailed);
  // Wraps the map in a "files" member, the name restore_backup_files looks for in an answer.
  call.body = json::Json{{"files", files}};
  return call_api(mc_auth_url, token, call);
}

json::Ordered cloud_restore_result_to_json(const CloudRestoreResult& r) {
  json::Ordered out = json::Ordered::object();
  out["restoredFiles"] = r.restoredFiles;
  out["updatedAt"] = json::Ordered(r.updatedAt);
  out["waypointCount"] = r.waypointCount;
  return out;
}

Result<CloudRestoreResult> restore_backup_files(const fs::path& game_dir, const json::Json& answer) {
  if (!answer.is_object()) return fail(kNoBackupYet);
  auto exists = answer.find("exists");
  if (exists == answer.end() || !exists->is_boolean() || !exists->get<bool>()) return fail(kNoBackupYet);
  auto files = answer.find("files");
  if (files == answer.end() || !files->is_object()) return fail(kBackupWithoutFiles);

  CloudRestoreResult out;
  if (auto updated = answer.find("updatedAt"); updated != answer.end()) out.updatedAt = *updated;
  constexpr auto kMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  std::error_code ec;
  fs::create_directories(game_dir, ec);  // the open below decides
  const UniqueFd root(::open(game_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return out;  // nothing can be written: no file is counted
  for (const auto& [key, value] : files->items()) {  // ascending key order
    if (!value.is_string() || !is_restorable_backup_path(key)) continue;
    auto bytes = base64::decode(value.get_ref<const std::string&>());
    if (!bytes) continue;
    const fs::path relative(key);
    // Each folder below the game folder is opened without following a link,
    // so a linked folder never takes a file outside; such a member is skipped.
    auto folder = files::open_folder_below(root.get(), relative.parent_path());
    if (!folder) continue;
    // Renamed over the target, so a link planted there is replaced, never followed.
    const bool written =
        files::write_atomic_at(folder->get(), relative.filename().string(), *bytes, kMode).has_value();
    if (!written) continue;
    ++out.restoredFiles;
    if (starts_with(key, kWaypointPrefix)) ++out.waypointCount;
  }
  return out;
}

Result<json::Json> get_cloud_backup_meta_task(WorkCopy& work, const TokenHome& home) {
  const std::string url = work.settings.mcAuthUrl;
  return authorised_call(work, home, [&](const std::string& token) { return load_cloud_backup(url, token, true); });
}

Result<json::Json> backup_cloud_profile_task(WorkCopy& work, const TokenHome& home, const fs::path& game_dir) {
  // Collected once before the call, so a retry with a new token sends the same files, and an empty
  // set fails without a request.
  json::Json files = collect_backup_files(game_dir);
  if (files.empty()) return fail(kNothingToBackUp);
  const std::string url = work.settings.mcAuthUrl;
  return authorised_call(work, home, [&](const std::string& token) { return save_cloud_backup(url, token, files); });
}

Result<CloudRestoreResult> restore_cloud_profile_task(WorkCopy& work, const TokenHome& home, const fs::path& game_dir) {
  const std::string url = work.settings.mcAuthUrl;
  json::Json answer;
  // The full backup is fetched before anything is written, so a failed call leaves the game folder
  // untouched.
  BM_TRY_ASSIGN(answer, authorised_call(work, home, [&](const std::string& token) { return load_cloud_backup(url, token, false); }));
  return restore_backup_files(game_dir, answer);
}

}  // namespace bm::auth
