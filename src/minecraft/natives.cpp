#include "minecraft/natives.hpp"

#include <system_error>

#include "common/io/archive.hpp"
#include "common/io/files.hpp"
#include "common/io/temp_file.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {

constexpr const char* kCreateFailed = "Create native file error: {}";
constexpr const char* kExtractFailed = "Extract native file error: {}";
constexpr const char* kReadJarFailed = "Read native jar failed: {}";
constexpr const char* kOpenJarFailed = "Open native jar failed: {}";
constexpr const char* kEntryFailed = "Native zip entry error: {}";

}  // namespace

namespace fs = std::filesystem;

namespace {

// A natives jar and each library in it are a few megabytes; these bound what
// a bad one can make the launcher hold in memory.
constexpr uint64_t kNativeJarCap = 64ull << 20;
constexpr uint64_t kNativeEntryCap = 64ull << 20;

// The last component, "/" and "\" both separating.
std::string_view last_component(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Writes through a fresh temporary file renamed into place, so a cut-off
// write never leaves a half library that later launches would keep.
Status write_new_file(const fs::path& target, std::string_view bytes) {
  auto temp = files::TempFile::create_beside(target, std::nullopt);
  if (!temp) return fail(fmt(kCreateFailed, temp.error()));
  if (int err = files::write_fully(temp->fd(), bytes)) return fail(fmt(kExtractFailed, files::describe_errno(err)));
  if (auto kept = temp->keep(false); !kept) return fail(fmt(kExtractFailed, kept.error()));
  return {};
}

}  // namespace

Status extract_natives(const fs::path& jar, const fs::path& folder) {
  auto bytes = files::read_all(jar, kNativeJarCap);
  if (!bytes) return fail(fmt(kReadJarFailed, bytes.error()));
  auto zip = archive::Zip::open_memory(std::move(*bytes));
  if (!zip) return fail(fmt(kOpenJarFailed, zip.error()));
  for (size_t i = 0; i < zip->size(); ++i) {
    const auto& entry = zip->entry(i);
    if (starts_with(entry.name, "META-INF/") || ends_with(entry.name, "/") || entry.is_dir) continue;
    std::string_view name = last_component(entry.name);
    if (name.empty() || name == "." || name == "..") continue;  // would name the folder or its parent
    fs::path target = folder / std::string(name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;  // kept, whatever it is
    auto content = zip->read(i, kNativeEntryCap);
    if (!content) return fail(fmt(kEntryFailed, content.error()));
    BM_TRY(write_new_file(target, *content));
  }
  return {};
}

}  // namespace bm::minecraft
