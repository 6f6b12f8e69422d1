#include "auth/screenshots.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "common/io/files.hpp"
#include "common/text/base64.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kFolderUnreadable = "Не удалось прочитать папку скриншотов: {}";
constexpr const char* kShotUnreadable = "Не удалось прочитать скриншот: {}";

}  // namespace

namespace fs = std::filesystem;

bool is_screenshot_name(std::string_view name) {
  const std::string lower = to_lower_ascii(name);
  return ends_with(lower, ".png") || ends_with(lower, ".jpg") || ends_with(lower, ".jpeg");
}

bool is_plain_screenshot_name(std::string_view name) {
  // The explicit length 4 keeps the NUL in the searched set; without it the literal would end
  // before that character.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

std::string_view screenshot_mime(std::string_view name) {
  return ends_with(to_lower_ascii(name), ".png") ? "image/png" : "image/jpeg";
}

namespace {
int64_t modified_ms(const struct stat& st) {
  // Times before 1970 are flattened to 0, so such files sort last.
  if (st.st_mtim.tv_sec < 0) return 0;
  // Nanoseconds are cut, not rounded: 12 s and 345,678,901 ns give 12345.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}
}  // namespace

Result<std::vector<LocalScreenshot>> list_local_screenshots_task(const fs::path& folder) {
  std::vector<LocalScreenshot> shots;
  // Checked before opendir so that a folder not there yet gives an empty list, while one that
  // exists but cannot be opened is an error.
  if (!files::metadata_readable(folder)) return shots;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return fail(fmt(kFolderUnreadable, files::describe_errno(errno)));
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Names that are not UTF-8 are left out, as the name later goes into JSON text.
    if (!is_valid_utf8(name) || !is_screenshot_name(name)) continue;
    struct stat st;
    // stat follows links: a link to a picture counts, a link to a folder not.
    if (::stat((folder / entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    shots.push_back({std::string(name), static_cast<uint64_t>(st.st_size), modified_ms(st)});
  }
  ::closedir(dir);
  // The whole folder is sorted before the cut below, since readdir returns entries in no useful
  // order and cutting earlier could drop the newest.
  std::stable_sort(shots.begin(), shots.end(),
                   [](const LocalScreenshot& a, const LocalScreenshot& b) { return a.modifiedAtMs > b.modifiedAtMs; });
  if (shots.size() > kListedScreenshots) shots.resize(kListedScreenshots);
  return shots;
}

json::Ordered local_screenshots_to_value(const std::vector<LocalScreenshot>& shots) {
  json::Ordered list = json::Ordered::array();
  for (const auto& s : shots) {
    json::Ordered item;
    item["filename"] = s.filename;
    item["sizeBytes"] = s.sizeBytes;
    item["modifiedAtMs"] = s.modifiedAtMs;
    list.push_back(std::move(item));
  }
  return list;
}

Result<std::string> read_local_screenshot_task(const fs::path& path, std::string_view filename) {
  auto bytes = files::read_all(path, kMaxScreenshotBytes);
  if (!bytes) return fail(fmt(kShotUnreadable, bytes.error()));
  // `filename` only chooses the media type; the bytes come from `path`.
  std::string url = fmt("data:{};base64,", screenshot_mime(filename));
  // Base64 turns each started group of 3 bytes into 4 characters: 4 bytes need (4 + 2) / 3 * 4 =
  // 8. Reserving this avoids regrowing a large string while encoding.
  url.reserve(url.size() + (bytes->size() + 2) / 3 * 4);
  base64::encode_append(url, *bytes);
  return url;
}

}  // namespace bm::auth
