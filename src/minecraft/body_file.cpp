#include "minecraft/body_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.hpp"

namespace bm::minecraft {

namespace {

// HTTP hands the body over in 16 KiB pieces; a file is written in blocks this
// large instead, a few writes for a whole modpack file.
constexpr size_t kGatherBlock = 1 << 20;

// One block per thread, allocated once and never cleared; a second file open
// on the same thread at once gets a block of its own.
struct ThreadBlock {
  std::unique_ptr<char[]> bytes;
  bool taken = false;
};
thread_local ThreadBlock t_block;

}  // namespace

Status BodyFile::open(const std::filesystem::path& path, bool append) {
  return open(path, BodyFileOptions{.append = append});
}

Status BodyFile::open(const std::filesystem::path& path, const BodyFileOptions& options) {
  close();
  written_ = 0;
  write_error_.reset();
  digest_lost_ = false;
  digest_text_.reset();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC), 0644);
  if (fd_ < 0) return fail(files::describe_errno(errno));
  if (options.digest) {
    if (!digest_ || digest_->algorithm() != *options.digest)
      digest_ = std::make_unique<hash::Digest>(*options.digest);
    else
      digest_->reset();
    if (options.append) {
      // Read apart from the writing descriptor, as any reader of the file would.
      auto reader = files::open_regular(path);
      digest_lost_ = !reader || !digest_->update_from_file(*reader);
      if (reader) ::close(*reader);
    }
  } else {
    digest_.reset();
  }
  if (options.gather) {
    if (!t_block.taken) {
      if (!t_block.bytes) t_block.bytes.reset(new char[kGatherBlock]);
      t_block.taken = holds_thread_block_ = true;
      gathered_ = t_block.bytes.get();
    } else {
      if (!own_block_) own_block_.reset(new char[kGatherBlock]);
      gathered_ = own_block_.get();
    }
  }
  return {};
}

bool BodyFile::write_through(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd_, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of zero bytes sets no errno, so it is reported as EIO and does not loop forever.
      write_error_ = files::describe_errno(w < 0 ? errno : EIO);
      // Only what reached the file counts.
      written_ -= bytes.size();
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

bool BodyFile::flush() {
  size_t n = pending_;
  pending_ = 0;
  return write_through({gathered_, n});
}

bool BodyFile::write(std::string_view chunk) {
  if (write_error_) return false;
  if (digest_) digest_->update(chunk);
  written_ += chunk.size();
  if (!gathered_) return write_through(chunk);
  if (pending_ + chunk.size() > kGatherBlock && !flush()) {
    written_ -= chunk.size();
    return false;
  }
  if (chunk.size() >= kGatherBlock) return write_through(chunk);
  std::memcpy(gathered_ + pending_, chunk.data(), chunk.size());
  pending_ += chunk.size();
  return true;
}

void BodyFile::close() {
  if (fd_ >= 0) {
    if (pending_ > 0 && !write_error_) flush();
    pending_ = 0;
    ::close(fd_);
    if (digest_ && !digest_lost_ && !write_error_) digest_text_ = digest_->hex();
  }
  fd_ = -1;
  if (holds_thread_block_) t_block.taken = holds_thread_block_ = false;
  gathered_ = nullptr;
}

}  // namespace bm::minecraft
