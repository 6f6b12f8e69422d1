#include "minecraft/body_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.hpp"

namespace bm::minecraft {

Status BodyFile::open(const std::filesystem::path& path, bool append) {
  close();
  written_ = 0;
  write_error_.reset();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd_ < 0) return fail(files::describe_errno(errno));
  return {};
}

bool BodyFile::write(std::string_view chunk) {
  while (!chunk.empty()) {
    ssize_t w = ::write(fd_, chunk.data(), chunk.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      write_error_ = files::describe_errno(w < 0 ? errno : EIO);
      return false;
    }
    written_ += static_cast<uint64_t>(w);
    chunk.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

void BodyFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace bm::minecraft
