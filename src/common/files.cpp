#include "common/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/text.hpp"

namespace bm::files {

namespace {
// Writes every byte; 0, or the errno of the failed write.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}
}  // namespace

std::string describe_errno(int err) { return std::error_code(err, std::generic_category()).message() + fmt(" (os error {})", err); }

std::string path_text(const fs::path& p) { return to_valid_utf8(p.string()); }

Result<std::string> read_all(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(describe_errno(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(describe_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_utf8(const fs::path& path) {
  auto bytes = read_all(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

Status write_atomic(const fs::path& path, std::string_view bytes, fs::perms mode) {
  std::random_device rd;
  fs::path tmp = path;
  // The temporary stays in the target's folder because rename cannot cross file systems, and the
  // pid in its name shows later whose it was.
  tmp += fmt(".tmp-{}-{}", static_cast<long>(::getpid()), rd());
  // O_EXCL fails on a name already taken instead of writing into that file. The umask trims the
  // mode given here, so fchmod sets it again in full.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(describe_errno(errno));
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(describe_errno(err));
  };
  ::fchmod(fd, static_cast<mode_t>(mode));
  if (int err = write_fully(fd, bytes)) return abandon(err);
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(describe_errno(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(describe_errno(err));
  }
  // Make the rename itself durable.
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced is not reported, since the new file is already in
  // place.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

bool metadata_readable(const fs::path& path) {
  struct stat st;
  // stat follows links, so a dangling one gives false; true says nothing about whether the content
  // may be read.
  return ::stat(path.c_str(), &st) == 0;
}

Status write_whole(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(describe_errno(errno));
  if (int err = write_fully(fd, bytes)) {
    ::close(fd);
    return fail(describe_errno(err));
  }
  if (::close(fd) != 0) return fail(describe_errno(errno));
  return {};
}

}  // namespace bm::files
