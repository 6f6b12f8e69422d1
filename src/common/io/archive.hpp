#pragma once
// Archives through libarchive: ZIP files read entry by entry (jars, natives),
// and extraction of a whole ZIP or tar.gz below a folder. Nothing is ever
// written outside that folder: entries with an absolute name or a ".."
// component, links whose target leads out, and writes through links fail the
// extraction.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace bm::archive {

namespace fs = std::filesystem;

// Bounds of what one archive may unpack: an archive is outside input, and a
// small one can expand to any size.
inline constexpr uint64_t kDefaultEntryCap = 512ull << 20;
struct ExtractLimits {
  uint64_t total_bytes = 1ull << 30;       // every entry's bytes together
  uint64_t entry_bytes = kDefaultEntryCap;  // one entry (its highest written offset)
  uint64_t entries = 200000;               // headers of any kind
};

struct ZipEntry {
  std::string name;  // as stored (UTF-8 where the archive says so), "/" separated
  bool is_dir = false;
  uint64_t size = 0;  // uncompressed size when the archive records it
};

// A ZIP opened from a file or from bytes in memory. Entries are listed once at
// open; reading them in ascending index order costs one pass.
class Zip {
 public:
  static Result<Zip> open_file(const fs::path& path);
  static Result<Zip> open_memory(std::string bytes);

  Zip(Zip&&) noexcept;
  Zip& operator=(Zip&&) noexcept;
  ~Zip();

  size_t size() const;
  const ZipEntry& entry(size_t index) const;
  // The content of one entry; the error is the library's description, or
  // "entry `name` is larger than N bytes" past `max_bytes`.
  Result<std::string> read(size_t index, uint64_t max_bytes = kDefaultEntryCap);

 private:
  struct Impl;
  explicit Zip(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Which step failed: recognising the archive, or writing its entries.
enum class ExtractStep { open, extract };
struct ExtractError {
  ExtractStep step;
  std::string text;
};
using ExtractResult = Result<void, ExtractError>;

// Unpacks every entry of a ZIP or (gzip-compressed) tar below `dest`, which
// must exist. Folders are created as needed; symbolic links are kept;
// executable bits are kept (the process umask applies, set-id bits never).
// Going past a limit fails the extraction (what was written stays; the caller
// unpacks into a folder it can drop).
ExtractResult extract_all(const fs::path& archive_file, const fs::path& dest, const ExtractLimits& limits = {});
ExtractResult extract_all_memory(std::string_view bytes, const fs::path& dest, const ExtractLimits& limits = {});

// True for an entry name that stays below its folder: not empty, not
// absolute, no ".." component.
bool is_safe_entry_name(std::string_view name);

}  // namespace bm::archive
