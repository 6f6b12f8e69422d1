#pragma once
// The game's own screenshots in "{gameDir}/screenshots": the newest pictures
// for the panel's list, and one picture as a data URL for its preview.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

inline constexpr const char* kBadFileName = "Некорректное имя файла";
inline constexpr size_t kListedScreenshots = 24;
// A picture is read whole and sent as Base64; far above any real screenshot.
inline constexpr uint64_t kMaxScreenshotBytes = 256ull << 20;

struct LocalScreenshot {
  std::string filename;  // as stored, letter case kept
  uint64_t sizeBytes = 0;
  int64_t modifiedAtMs = 0;  // 0 before 1970
};

// Ends, lower-cased, in ".png", ".jpg" or ".jpeg".
bool is_screenshot_name(std::string_view name);

// A name the preview may open: no "/", "\", ":", "..", NUL. The empty name
// passes (its read then fails on the folder itself).
bool is_plain_screenshot_name(std::string_view name);

// "image/png" for a name ending, lower-cased, in ".png"; else "image/jpeg".
std::string_view screenshot_mime(std::string_view name);

// The 24 newest pictures of the folder, newest first (equal times keep the
// listing's order); a folder that does not exist gives the empty list.
Result<std::vector<LocalScreenshot>> list_local_screenshots_task(const std::filesystem::path& folder);

// [{"filename","sizeBytes","modifiedAtMs"}, ...]
json::Ordered local_screenshots_to_value(const std::vector<LocalScreenshot>& shots);

// "data:{mime};base64,{data}" of the whole file.
Result<std::string> read_local_screenshot_task(const std::filesystem::path& path, std::string_view filename);

}  // namespace bm::auth
