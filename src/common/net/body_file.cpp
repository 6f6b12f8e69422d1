#include "common/net/body_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "common/io/files.hpp"

namespace bm::files {

namespace {

// One ring per thread, allocated once and never cleared; a second file open
// on the same thread at once gets a ring of its own.
struct ThreadRing {
  std::unique_ptr<char[]> bytes;
  bool taken = false;
};
thread_local ThreadRing t_ring;

}  // namespace

Status BodyFile::open(const std::filesystem::path& path, bool append) {
  return open(path, BodyFileOptions{.append = append});
}

void BodyFile::clear() {
  close();
  written_ = 0;
  write_error_.reset();
  digest_lost_ = false;
  digest_text_.reset();
  later_ = nullptr;
  ticket_.reset();
}

Status BodyFile::open(const std::filesystem::path& path, const BodyFileOptions& options) {
  clear();
  own_fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC), 0644));
  if (!own_fd_) return fail(files::describe_errno(errno));
  fd_ = own_fd_.get();
  return start(options, &path);
}

Status BodyFile::open(int fd, const BodyFileOptions& options) {
  clear();
  // At the end either way; an empty file needs no cut.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0 || (!options.append && end > 0 && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)))
    return fail(files::describe_errno(errno));
  fd_ = fd;
  return start(options, nullptr);
}

// The bytes already in the file are read through `path` apart from the
// writing descriptor, as any reader of the file would, or without one
// through the caller's own descriptor.
Status BodyFile::start(const BodyFileOptions& options, const std::filesystem::path* path) {
  if (options.gather) {
    constexpr size_t size = kBlock * kBlocks;
    if (!t_ring.taken) {
      if (!t_ring.bytes) t_ring.bytes.reset(new char[size]);
      t_ring.taken = holds_thread_ring_ = true;
      ring_ = t_ring.bytes.get();
    } else {
      if (!own_ring_) own_ring_.reset(new char[size]);
      ring_ = own_ring_.get();
    }
    cur_ = pending_ = 0;
  }
  // `read(fd)` hashes what is already in the file.
  auto read_before = [&](const auto& read) {
    if (!path) return read(fd_);
    auto reader = files::open_regular(*path);
    return reader && read(reader->get());
  };
  if (options.digest && options.later && ring_) {
    digest_.reset();
    later_ = options.later;
    ticket_ = later_->begin(*options.digest);
    if (options.append)
      digest_lost_ = !read_before([this](int fd) {
        return files::read_blocks(fd, {block(), kBlock}, [this](std::string_view bytes) {
                 later_->add(*ticket_, bytes);
               }).has_value();
      });
  } else if (options.digest) {
    if (!digest_ || digest_->algorithm() != *options.digest)
      digest_ = std::make_unique<hash::Digest>(*options.digest);
    else
      digest_->reset();
    if (options.append)
      digest_lost_ = !read_before([this](int fd) { return digest_->update_from_file(fd).has_value(); });
  } else {
    digest_.reset();
  }
  return {};
}

bool BodyFile::write_through(std::string_view bytes) {
  size_t done = 0;
  if (int err = files::write_fully(fd_, bytes, &done)) {
    write_error_ = files::describe_errno(err);
    // Only what reached the file counts.
    written_ -= bytes.size() - done;
    return false;
  }
  return true;
}

bool BodyFile::pass_block() {
  std::string_view full(block(), pending_);
  pending_ = 0;
  if (!write_through(full)) return false;
  if (digest_) {
    if (!worker_) worker_ = std::make_unique<hash::DigestWorker>(*digest_);
    worker_->add(full);
  } else if (later_) {
    later_->add(*ticket_, full);
  }
  cur_ = (cur_ + 1) % kBlocks;
  if (worker_) worker_->wait_below(kBlocks);  // the block now filled is hashed
  return true;
}

bool BodyFile::write(std::string_view chunk) {
  if (write_error_) return false;
  written_ += chunk.size();
  if (!ring_) {
    if (digest_) digest_->update(chunk);
    return write_through(chunk);
  }
  while (!chunk.empty()) {
    size_t take = std::min(kBlock - pending_, chunk.size());
    std::memcpy(block() + pending_, chunk.data(), take);
    pending_ += take;
    chunk.remove_prefix(take);
    if (pending_ == kBlock && !pass_block()) {
      written_ -= chunk.size();
      return false;
    }
  }
  return true;
}

void BodyFile::close() {
  if (fd_ >= 0) {
    if (pending_ > 0 && !write_error_) {
      std::string_view tail(block(), pending_);
      if (write_through(tail)) {
        if (worker_) worker_->add(tail);
        else if (digest_) digest_->update(tail);
      }
    }
    own_fd_.reset();
    if (worker_) worker_->finish();
    worker_.reset();
    if (digest_ && !digest_lost_ && !write_error_) digest_text_ = digest_->hex();
    if (later_) {
      const bool lost = digest_lost_ || write_error_.has_value();
      later_->end(*ticket_, lost ? std::string_view() : std::string_view(block(), pending_), lost);
    }
    pending_ = 0;
    later_ = nullptr;
  }
  fd_ = -1;
  if (holds_thread_ring_) t_ring.taken = holds_thread_ring_ = false;
  ring_ = nullptr;
}

}  // namespace bm::files
