#include "common/io/files.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/io/temp_file.hpp"
#include "common/text/text.hpp"

namespace bm::files {

Result<PipeEnds> open_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(describe_errno(errno));
  return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

int write_fully(int fd, std::string_view bytes, size_t* done) {
  const size_t total = bytes.size();
  int err = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (done) *done = total - bytes.size();
  return err;
}

std::string describe_errno(int err) { return std::error_code(err, std::generic_category()).message() + fmt(" (os error {})", err); }

std::string path_text(const fs::path& p) { return to_valid_utf8(p.string()); }

Status read_blocks(int fd, std::span<char> buffer, const std::function<void(std::string_view)>& take) {
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(describe_errno(errno));
    }
    if (n == 0) return {};
    take({buffer.data(), static_cast<size_t>(n)});
    at += n;
  }
}

Result<UniqueFd> open_regular(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(describe_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(std::string(kNotRegularFile));
  return fd;
}

Result<uint64_t> regular_file_size(const fs::path& path) {
  auto fd = open_regular(path);
  if (!fd) return fail(std::move(fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(describe_errno(errno));
  return static_cast<uint64_t>(st.st_size);
}

namespace {
// Reads up to `max_bytes` from the descriptor's position; `over` is set when
// more bytes follow.
Result<std::string> read_upto(int fd, uint64_t max_bytes, bool& over, size_t expected = 0) {
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(expected, max_bytes)));
  char buf[65536];
  over = false;
  for (;;) {
    size_t want = sizeof buf;
    if (out.size() >= max_bytes) want = 1;  // one more byte says whether the file goes on
    else want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, max_bytes - out.size()));
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(describe_errno(errno));
    }
    if (n == 0) break;
    if (out.size() >= max_bytes) {
      over = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}
}  // namespace

Result<std::string> read_all(const fs::path& path, uint64_t max_bytes) {
  auto fd = open_regular(path);
  if (!fd) return fail(std::move(fd.error()));
  // A file that already says it is too long is refused unread; its size also
  // sizes the buffer once, so a large picture is never copied while it grows.
  struct stat st {};
  size_t expected = ::fstat(fd->get(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  if (expected > max_bytes) return fail(fmt("file is larger than {} bytes", max_bytes));
  bool over = false;
  auto out = read_upto(fd->get(), max_bytes, over, expected);
  if (out && over) return fail(fmt("file is larger than {} bytes", max_bytes));
  return out;
}

Result<std::string> read_range(const fs::path& path, uint64_t offset, size_t max_bytes) {
  auto fd = open_regular(path);
  if (!fd) return fail(std::move(fd.error()));
  if (::lseek(fd->get(), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(describe_errno(errno));
  bool over = false;
  return read_upto(fd->get(), max_bytes, over);
}

std::optional<std::string> read_utf8(const fs::path& path) {
  auto bytes = read_all(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

namespace {

// Writes `bytes` through a temporary file in the folder `dir` (a descriptor)
// renamed over `name` there. `mode`: the permission bits to set, or none for
// 0644 less the umask. On failure nothing is left behind.
Status write_via_temporary(int dir, const std::string& name, std::string_view bytes, std::optional<mode_t> mode) {
  auto temp = TempFile::create_at(dir, name, mode);
  if (!temp) return fail(std::move(temp.error()));
  if (int err = write_fully(temp->fd(), bytes)) return fail(describe_errno(err));
  return temp->keep();
}

Status write_in_folder_of(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  auto temp = TempFile::create_beside(path, mode);
  if (!temp) return fail(std::move(temp.error()));
  if (int err = write_fully(temp->fd(), bytes)) return fail(describe_errno(err));
  return temp->keep();
}

}  // namespace

Status write_atomic(const fs::path& path, std::string_view bytes, fs::perms mode) {
  return write_in_folder_of(path, bytes, static_cast<mode_t>(mode));
}

Status write_atomic_at(int dir_fd, const std::string& name, std::string_view bytes, fs::perms mode) {
  return write_via_temporary(dir_fd, name, bytes, static_cast<mode_t>(mode));
}

Status replace_file(const fs::path& path, std::string_view bytes) {
  fs::path target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The player's link stays; the file it names gets the new bytes.
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return fail(describe_errno(ec.value()));
    target = resolved;
    if (::lstat(target.c_str(), &st) != 0) return fail(describe_errno(errno));
  }
  std::optional<mode_t> mode;
  if (::lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegularFile));
    mode = st.st_mode & 07777;
  }
  return write_in_folder_of(target, bytes, mode);
}

Result<UniqueFd> open_folder_below(int base_fd, const fs::path& relative) {
  UniqueFd dir(::dup(base_fd));
  if (!dir) return fail(describe_errno(errno));
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return fail(describe_errno(EINVAL));
    UniqueFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next && errno == ENOENT) {
      if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return fail(describe_errno(errno));
      next.reset(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!next) return fail(describe_errno(errno));  // ELOOP or ENOTDIR for a link
    dir = std::move(next);
  }
  return dir;
}

size_t remove_stale_temporaries(const fs::path& path) {
  const std::string prefix = path.filename().string() + ".tmp-";
  std::error_code ec;
  fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec), end;
  size_t removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    long pid = 0;
    auto [p, perr] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (perr != std::errc() || p == rest.data() || p == rest.data() + rest.size() || *p != '-' || pid <= 0) continue;
    std::error_code sec;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), sec))) continue;
    // Only a writer that is gone: this process's own saves may be under way.
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

bool metadata_readable(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status write_whole(const fs::path& path, std::string_view bytes) {
  // Without blocking: a FIFO in the file's place (no reader) fails instead of hanging.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd) return fail(describe_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(std::string(kNotRegularFile));
  if (int err = write_fully(fd.get(), bytes)) return fail(describe_errno(err));
  if (int err = fd.close()) return fail(describe_errno(err));
  return {};
}

}  // namespace bm::files
