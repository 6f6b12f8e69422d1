#include "common/io/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/text/text.hpp"

namespace bm::archive {

namespace {

struct ReadFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReadFree>;
using Writer = std::unique_ptr<struct archive, WriteFree>;

std::string error_of(struct archive* a, std::string_view fallback) {
  const char* e = archive_error_string(a);
  return to_valid_utf8(e && *e ? std::string_view(e) : fallback);
}

std::string entry_name(struct archive_entry* e) {
  if (const char* u = archive_entry_pathname_utf8(e)) return u;
  if (const char* p = archive_entry_pathname(e)) return p;
  return {};
}

// Source of a reader: a file path or bytes in memory that outlive it.
struct Source {
  const fs::path* file = nullptr;
  std::string_view bytes;
};

enum class Formats { zip_only, zip_and_tar };

Result<Reader> open_reader(const Source& src, Formats formats) {
  Reader a(archive_read_new());
  if (!a) return fail("out of memory");
  archive_read_support_format_zip(a.get());
  if (formats == Formats::zip_and_tar) {
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
  }
  int rc = src.file ? archive_read_open_filename(a.get(), src.file->c_str(), 1 << 16)
                    : archive_read_open_memory(a.get(), src.bytes.data(), src.bytes.size());
  if (rc != ARCHIVE_OK) return fail(error_of(a.get(), "cannot open archive"));
  return a;
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    out.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Where a link at `name` pointing at `target` ends, relative to the folder;
// false when it leaves it.
bool link_stays_inside(std::string_view name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  auto parts = components(name);
  parts.pop_back();  // the link itself
  std::vector<std::string_view> at;
  for (auto p : parts)
    if (!p.empty() && p != ".") at.push_back(p);
  for (auto p : components(target)) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (at.empty()) return false;
      at.pop_back();
    } else {
      at.push_back(p);
    }
  }
  return true;
}

// A link checked alone can still lead out through another link of the same
// archive ("d/s" -> ".", "d/t" -> "s/../.."): once everything is on disk, each
// link is followed as the system would and must end inside `dest`.
bool link_resolves_inside(const fs::path& link, const fs::path& dest) {
  std::error_code ec;
  fs::path parent = fs::canonical(link.parent_path(), ec);
  if (ec) return false;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return false;
  fs::path where = fs::weakly_canonical(parent / target, ec);
  if (ec) return false;
  fs::path rel = where.lexically_relative(dest);
  return !rel.empty() && *rel.begin() != "..";
}

ExtractResult fail_at(ExtractStep step, std::string text) { return std::unexpected(ExtractError{step, std::move(text)}); }

std::unexpected<ExtractError> refuse(std::string text) {
  return std::unexpected(ExtractError{ExtractStep::extract, std::move(text)});
}
std::unexpected<ExtractError> entry_too_large(const std::string& name, uint64_t bound) {
  return refuse(fmt("entry `{}` is larger than {} bytes", to_valid_utf8(name), bound));
}
std::unexpected<ExtractError> archive_too_large(uint64_t bound) {
  return refuse(fmt("archive unpacks to more than {} bytes", bound));
}

Writer disk_writer() {
  Writer out(archive_write_disk_new());
  // No ARCHIVE_EXTRACT_PERM: modes are kept under the umask, without set-id bits.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  return out;
}

// One extraction: its reader and disk writer, and what it counted so far
// against its limits.
struct Extraction {
  struct archive* in;
  struct archive* out;
  const fs::path& dest;
  const ExtractLimits& limits;
  std::vector<std::pair<fs::path, std::string>> links{};  // made on disk, with their entry names
  uint64_t headers = 0, total = 0, total_declared = 0;
};

// Refuses an entry whose name or link leads out of the folder and points a
// hard link below it. Answers false for an entry that is skipped.
std::expected<bool, ExtractError> admit_entry(struct archive_entry* e, const std::string& name, mode_t type,
                                              const fs::path& dest) {
  if (!is_safe_entry_name(name)) return refuse(fmt("entry `{}` leads outside the folder", to_valid_utf8(name)));
  if (type == AE_IFLNK) {
    const char* t = archive_entry_symlink(e);
    if (!t || !link_stays_inside(name, t))
      return refuse(fmt("link `{}` points outside the folder", to_valid_utf8(name)));
  } else if (type != AE_IFREG && type != AE_IFDIR) {
    if (!archive_entry_hardlink(e)) return false;  // devices and pipes have no place in a download
  }
  if (const char* h = archive_entry_hardlink(e)) {
    if (!is_safe_entry_name(h)) return refuse(fmt("link `{}` points outside the folder", to_valid_utf8(name)));
    archive_entry_copy_hardlink(e, (dest / h).c_str());
  }
  return true;
}

// A declared size past a bound fails before anything is made: the disk
// writer would otherwise size the file to it, even when the data stops short.
ExtractResult check_declared_size(Extraction& x, struct archive_entry* e, const std::string& name) {
  if (!archive_entry_size_is_set(e) || archive_entry_size(e) <= 0) return {};
  uint64_t declared = static_cast<uint64_t>(archive_entry_size(e));
  if (declared > x.limits.entry_bytes) return entry_too_large(name, x.limits.entry_bytes);
  if (declared > x.limits.total_bytes - std::min(x.total_declared, x.limits.total_bytes))
    return archive_too_large(x.limits.total_bytes);
  x.total_declared += declared;
  return {};
}

ExtractResult copy_entry_data(Extraction& x, const std::string& name) {
  const void* buf = nullptr;
  size_t len = 0;
  la_int64_t offset = 0;
  while (true) {
    int r = archive_read_data_block(x.in, &buf, &len, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return refuse(error_of(x.in, "cannot read entry"));
    // The extent counts, not the bytes: a sparse entry's holes take room too.
    uint64_t end = static_cast<uint64_t>(std::max<la_int64_t>(offset, 0)) + len;
    if (end > x.limits.entry_bytes) return entry_too_large(name, x.limits.entry_bytes);
    x.total += len;
    if (x.total > x.limits.total_bytes) return archive_too_large(x.limits.total_bytes);
    if (archive_write_data_block(x.out, buf, len, offset) < ARCHIVE_WARN)
      return refuse(error_of(x.out, "cannot write entry"));
  }
}

ExtractResult extract_entry(Extraction& x, struct archive_entry* e) {
  if (++x.headers > x.limits.entries) return refuse(fmt("archive has more than {} entries", x.limits.entries));
  std::string name = entry_name(e);
  auto type = archive_entry_filetype(e);
  auto admitted = admit_entry(e, name, type, x.dest);
  if (!admitted) return std::unexpected(std::move(admitted.error()));
  if (!*admitted) return {};
  if (auto sized = check_declared_size(x, e, name); !sized) return sized;

  archive_entry_copy_pathname(e, (x.dest / name).c_str());
  if (type == AE_IFLNK) x.links.emplace_back(x.dest / name, name);
  archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
  if (archive_write_header(x.out, e) < ARCHIVE_WARN) return refuse(error_of(x.out, "cannot create entry"));
  if (archive_entry_size(e) > 0 || type == AE_IFREG)
    if (auto copied = copy_entry_data(x, name); !copied) return copied;
  if (archive_write_finish_entry(x.out) < ARCHIVE_WARN) return refuse(error_of(x.out, "cannot finish entry"));
  return {};
}

// Links that lead out once everything is on disk are removed; the first one
// in archive order is named.
ExtractResult drop_links_leading_out(const Extraction& x) {
  std::optional<std::string> refused;
  for (const auto& [link, name] : x.links) {
    if (link_resolves_inside(link, x.dest)) continue;
    ::unlink(link.c_str());  // never left behind as a way out
    if (!refused) refused = name;
  }
  if (refused) return refuse(fmt("link `{}` points outside the folder", to_valid_utf8(*refused)));
  return {};
}

ExtractResult extract(const Source& src, const fs::path& given_dest, const ExtractLimits& limits) {
  // Links the player has above the folder are theirs; only links made by the
  // archive itself are refused as a way through.
  std::error_code ec;
  fs::path dest = fs::canonical(given_dest, ec);
  if (ec) return fail_at(ExtractStep::extract, ec.message());
  auto opened = open_reader(src, Formats::zip_and_tar);
  if (!opened) return fail_at(ExtractStep::open, opened.error());
  Reader in = std::move(*opened);
  Writer out = disk_writer();

  Extraction x{.in = in.get(), .out = out.get(), .dest = dest, .limits = limits};
  for (bool first = true;; first = false) {
    struct archive_entry* e = nullptr;
    int rc = archive_read_next_header(in.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN)
      return fail_at(first ? ExtractStep::open : ExtractStep::extract, error_of(in.get(), "cannot read archive"));
    if (auto r = extract_entry(x, e); !r) return r;
  }
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return refuse(error_of(out.get(), "cannot finish extraction"));
  return drop_links_leading_out(x);
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (auto p : components(name))
    if (p == "..") return false;
  return true;
}

ExtractResult extract_all(const fs::path& archive_file, const fs::path& dest, const ExtractLimits& limits) {
  return extract(Source{.file = &archive_file, .bytes = {}}, dest, limits);
}

ExtractResult extract_all_memory(std::string_view bytes, const fs::path& dest, const ExtractLimits& limits) {
  return extract(Source{.file = nullptr, .bytes = bytes}, dest, limits);
}

struct Zip::Impl {
  fs::path file;
  std::string bytes;  // when opened from memory
  bool from_memory = false;
  std::vector<ZipEntry> entries;
  Reader reader;      // positioned after entry `position`
  size_t next = 0;    // index of the next header the reader will give

  Source source() const { return from_memory ? Source{nullptr, bytes} : Source{&file, {}}; }

  Status rewind() {
    auto r = open_reader(source(), Formats::zip_only);
    if (!r) return fail(r.error());
    reader = std::move(*r);
    next = 0;
    return {};
  }

  // Moves the reader onto entry `index` (its header read, data not yet).
  Status seek(size_t index) {
    if (!reader || index < next) BM_TRY(rewind());
    while (true) {
      struct archive_entry* e = nullptr;
      int rc = archive_read_next_header(reader.get(), &e);
      if (rc == ARCHIVE_EOF) return fail("entry not found");
      if (rc < ARCHIVE_WARN) return fail(error_of(reader.get(), "cannot read archive"));
      if (next++ == index) return {};
    }
  }

  Status list() {
    BM_TRY(rewind());
    while (true) {
      struct archive_entry* e = nullptr;
      int rc = archive_read_next_header(reader.get(), &e);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) return fail(error_of(reader.get(), "cannot read archive"));
      ZipEntry z;
      z.name = entry_name(e);
      z.is_dir = archive_entry_filetype(e) == AE_IFDIR || z.name.ends_with('/');
      z.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
      entries.push_back(std::move(z));
    }
    reader.reset();
    return {};
  }
};

Zip::Zip(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Zip::Zip(Zip&&) noexcept = default;
Zip& Zip::operator=(Zip&&) noexcept = default;
Zip::~Zip() = default;

Result<Zip> Zip::open_file(const fs::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->file = path;
  BM_TRY(impl->list());
  return Zip(std::move(impl));
}

Result<Zip> Zip::open_memory(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->from_memory = true;
  BM_TRY(impl->list());
  return Zip(std::move(impl));
}

size_t Zip::size() const { return impl_->entries.size(); }
const ZipEntry& Zip::entry(size_t index) const { return impl_->entries.at(index); }

Result<std::string> Zip::read(size_t index, uint64_t max_bytes) {
  if (index >= impl_->entries.size()) return fail(fmt("no entry {}", index));
  BM_TRY(impl_->seek(index));
  std::string out;
  char buf[65536];
  while (true) {
    la_ssize_t n = archive_read_data(impl_->reader.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      std::string err = error_of(impl_->reader.get(), "cannot read entry");
      impl_->reader.reset();
      return fail(err);
    }
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      impl_->reader.reset();  // positioned mid-entry: the next read starts over
      return fail(fmt("entry `{}` is larger than {} bytes", to_valid_utf8(impl_->entries[index].name), max_bytes));
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace bm::archive
