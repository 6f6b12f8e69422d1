#include "common/io/temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm::files {

Result<TempFile> TempFile::create_at(int dir, std::string name, std::optional<mode_t> mode) {
  std::random_device rd;
  TempFile t;
  t.dir_ = dir;
  std::string temp = name + fmt(".tmp-{}-{}", static_cast<long>(::getpid()), rd());
  t.fd_.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.value_or(0644)));
  if (!t.fd_) return fail(describe_errno(errno));
  t.name_ = std::move(name);
  t.temp_ = std::move(temp);
  if (mode) ::fchmod(t.fd_.get(), *mode);
  return t;
}

Result<TempFile> TempFile::create_beside(const std::filesystem::path& dest, std::optional<mode_t> mode) {
  const std::filesystem::path parent = dest.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(describe_errno(errno));
  auto t = create_at(dir.get(), dest.filename().string(), mode);
  if (!t) return fail(std::move(t.error()));
  t->own_dir_ = std::move(dir);
  return std::move(*t);
}

TempFile::TempFile(TempFile&& other) noexcept
    : own_dir_(std::move(other.own_dir_)),
      dir_(std::exchange(other.dir_, -1)),
      name_(std::move(other.name_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::move(other.fd_)) {}

Status TempFile::keep(bool durable) {
  auto abandon = [&](int err) {
    discard();
    return fail(describe_errno(err));
  };
  if (durable && ::fsync(fd_.get()) != 0) return abandon(errno);
  if (int err = fd_.close()) return abandon(err);
  if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) return abandon(errno);
  temp_.clear();
  if (durable) ::fsync(dir_);
  return {};
}

void TempFile::discard() {
  fd_.reset();
  if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
  temp_.clear();
}

}  // namespace bm::files
