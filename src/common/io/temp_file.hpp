#pragma once
// A new file written beside the one it is to replace: kept by renaming it over
// that one, else removed, so a cut-off write never leaves a half file in place.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/io/unique_fd.hpp"
#include "common/result.hpp"

namespace bm::files {

class TempFile {
 public:
  // Creates "<name>.tmp-<pid>-<n>" in the open folder `dir`, which must stay
  // open while this lives; never through a link, never an existing file.
  // `mode`: the permission bits it gets whatever the umask, or none for 0644
  // less the umask. The error is the system's description.
  static Result<TempFile> create_at(int dir, std::string name, std::optional<mode_t> mode);
  // The same in the folder of `dest`, for the file named as `dest` is.
  static Result<TempFile> create_beside(const std::filesystem::path& dest, std::optional<mode_t> mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { discard(); }

  int fd() const { return fd_.get(); }

  // Flushes the file to disk when `durable`, closes it (a failed close fails
  // the keep) and renames it over the destination; when `durable` the folder
  // is flushed too, so the rename itself lasts. On failure the file is removed.
  Status keep(bool durable = true);
  // Removes the file (done by the destructor unless it was kept).
  void discard();

 private:
  TempFile() = default;

  UniqueFd own_dir_;  // the folder when this opened it
  int dir_ = -1;
  std::string name_;  // the destination
  std::string temp_;  // the file written, empty once kept or removed
  UniqueFd fd_;
};

}  // namespace bm::files
