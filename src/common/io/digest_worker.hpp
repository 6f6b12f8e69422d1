#pragma once
// A digest computed on a thread of its own from blocks handed over in order,
// so hashing a body overlaps with receiving and writing it.
#include <cstdint>
#include <string_view>

#include "common/io/hash.hpp"
#include "common/thread/worker.hpp"

namespace bm::hash {

class DigestWorker {
 public:
  // Starts the thread. `digest` is fed only by it until finish() returns;
  // without a thread (none could be started) add() hashes at once.
  explicit DigestWorker(Digest& digest);
  ~DigestWorker() { finish(); }
  DigestWorker(const DigestWorker&) = delete;
  DigestWorker& operator=(const DigestWorker&) = delete;

  // The bytes must stay unchanged until the thread is past them (see wait_below).
  void add(std::string_view block) { blocks_.push(block, 1); }
  // Waits until fewer than `n` handed-over blocks are still unhashed.
  void wait_below(uint64_t n) { blocks_.wait_below(n); }
  // Hashes what is left and ends the thread.
  void finish() { blocks_.finish(); }

 private:
  JobQueue<std::string_view> blocks_;
};

}  // namespace bm::hash
