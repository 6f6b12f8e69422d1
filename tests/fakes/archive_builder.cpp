/*
 * Builds a whole archive in a string, without a file on disk. Both public functions call one
 * builder, which differs between them only in the format and filter it selects; libarchive passes
 * its output to a callback that appends to the string. Each item is written as a header and then,
 * for a file with content, its data. The string is complete only once the writer has been closed.
 */
#include "fakes/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace bm::test {

namespace {

// Returning the full length tells libarchive that the whole buffer was taken; a smaller count
// would mean a partial write.
la_ssize_t append(struct archive*, void* user, const void* buf, size_t len) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(buf), len);
  return static_cast<la_ssize_t>(len);
}

std::string build(const std::vector<ArchiveItem>& items, bool zip) {
  std::string out;
  struct archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  // A value of 1 turns off the padding of the last block, so the output is not filled up to a full
  // block size.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& item : items) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.mode);
    archive_entry_set_mtime(e, 1700000000, 0);
    switch (item.kind) {
      case ArchiveItem::Kind::file:
        archive_entry_set_filetype(e, AE_IFREG);
        // The size has to be set before the header is written, because tar stores it there and the
        // data must match it.
        archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveItem::Kind::dir:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveItem::Kind::symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_copy_symlink(e, item.link_target.c_str());
        break;
      case ArchiveItem::Kind::hardlink:
        // A hard link is a regular-file entry that names its target and carries no data, so
        // item.content is ignored for it.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_copy_hardlink(e, item.link_target.c_str());
        break;
    }
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (item.kind == ArchiveItem::Kind::file && !item.content.empty())
      archive_write_data(a, item.content.data(), item.content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace

std::string make_tar_gz(const std::vector<ArchiveItem>& items) { return build(items, false); }
std::string make_zip(const std::vector<ArchiveItem>& items) { return build(items, true); }

}  // namespace bm::test
