/*
 * Hashes blocks in order on a private thread; the queue holds views of the caller's memory, and
 * two counters tell when a block is done with.
 */
#include "common/digest_worker.hpp"

namespace bm::hash {

DigestWorker::DigestWorker(Digest& digest) : digest_(digest), thread_([this] { run(); }) {}

void DigestWorker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::string_view block = queue_.front();
    queue_.pop_front();
    lock.unlock();
    digest_.update(block);
    lock.lock();
    // Counted after the update, so with two buffers in turn wait_below(2) returns once the older
    // one can be refilled.
    ++hashed_;
    room_.notify_one();
  }
}

void DigestWorker::add(std::string_view block) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(block);
    ++added_;
  }
  work_.notify_one();
}

void DigestWorker::wait_below(uint64_t n) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return added_ - hashed_ < n; });
}

void DigestWorker::finish() {
  // Lets the destructor follow an explicit finish.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_one();
  thread_.join();
}

}  // namespace bm::hash
