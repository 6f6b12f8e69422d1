#pragma once
// A file that receives a streamed HTTP body: opened once (cut to zero or
// appended to), written chunk by chunk, counting what this transfer wrote.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/io/digest_queue.hpp"
#include "common/io/digest_worker.hpp"
#include "common/io/hash.hpp"
#include "common/io/unique_fd.hpp"
#include "common/result.hpp"

namespace bm::files {

struct BodyFileOptions {
  bool append = false;
  // Keeps the digest of the whole file while it is written; when appending,
  // the bytes already in the file are read through it first.
  std::optional<hash::Algorithm> digest{};
  // Gathers the body's small chunks into large writes, and hashes the blocks
  // of a long body on a second thread. A failed write may then show only at
  // close(): check write_error() after it.
  bool gather = false;
  // With `digest` and `gather`: the digest is computed on this queue behind
  // the caller instead, and ticket() names it there.
  hash::DigestQueue* later = nullptr;
};

class BodyFile {
 public:
  BodyFile() = default;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  ~BodyFile() { close(); }

  // The error is the system's description.
  Status open(const std::filesystem::path& path, bool append);
  Status open(const std::filesystem::path& path, const BodyFileOptions& options);
  // Writes into a file the caller holds open for reading and writing and keeps
  // (close() leaves it open): cut to zero first, or written on at its end.
  Status open(int fd, const BodyFileOptions& options);
  // False after a failed write; write_error() then says why.
  bool write(std::string_view chunk);
  // Writes what is gathered and closes the file.
  void close();

  // What this transfer handed to the file; after close(), what it holds of it.
  uint64_t written() const { return written_; }
  const std::optional<std::string>& write_error() const { return write_error_; }
  // After close(): the whole file's digest (lower-case hex), or none when none
  // was asked for or the bytes already in it could not be read.
  std::optional<std::string> digest() const { return digest_text_; }
  // The digest's ticket on the queue of `later` (ended by close()).
  std::optional<hash::DigestQueue::Ticket> ticket() const { return ticket_; }

 private:
  void clear();
  Status start(const BodyFileOptions& options, const std::filesystem::path* path);
  bool write_through(std::string_view bytes);
  char* block() const { return ring_ + cur_ * kBlock; }
  bool pass_block();

  static constexpr size_t kBlock = 128 << 10;
  static constexpr size_t kBlocks = 16;

  UniqueFd own_fd_;  // when this opened the file
  int fd_ = -1;
  uint64_t written_ = 0;
  std::optional<std::string> write_error_;
  std::unique_ptr<hash::Digest> digest_;
  bool digest_lost_ = false;  // the bytes already on disk could not be read
  std::optional<std::string> digest_text_;
  hash::DigestQueue* later_ = nullptr;
  std::optional<hash::DigestQueue::Ticket> ticket_;
  std::unique_ptr<hash::DigestWorker> worker_;
  // Gathering: a ring of blocks, the thread's own or own_ring_ when another
  // file of this thread holds that one.
  char* ring_ = nullptr;
  std::unique_ptr<char[]> own_ring_;
  bool holds_thread_ring_ = false;
  size_t cur_ = 0;      // the block being filled
  size_t pending_ = 0;  // bytes in it
};

}  // namespace bm::files
