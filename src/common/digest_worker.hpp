#pragma once
// A digest computed on a thread of its own from blocks handed over in order,
// so hashing a body overlaps with receiving and writing it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/hash.hpp"

namespace bm::hash {

class DigestWorker {
 public:
  // Starts the thread (std::system_error when it cannot). `digest` is fed only
  // by the thread until finish() returns.
  explicit DigestWorker(Digest& digest);
  ~DigestWorker() { finish(); }
  DigestWorker(const DigestWorker&) = delete;
  DigestWorker& operator=(const DigestWorker&) = delete;

  // The bytes must stay unchanged until the thread is past them (see wait_below).
  void add(std::string_view block);
  // Waits until fewer than `n` handed-over blocks are still unhashed.
  void wait_below(uint64_t n);
  // Hashes what is left and ends the thread.
  void finish();

 private:
  void run();

  Digest& digest_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::string_view> queue_;
  uint64_t added_ = 0, hashed_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace bm::hash
