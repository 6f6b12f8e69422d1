#include "common/io/digest_queue.hpp"

namespace bm::hash {

namespace {
// What may wait unhashed before add() holds the caller back.
constexpr size_t kMaxQueued = 8 << 20;
}  // namespace

DigestQueue::DigestQueue() : jobs_([this](Job& job) { apply(job); }) {}

// Runs on the worker (or, without one, on the caller); never with a lock held.
void DigestQueue::apply(Job& job) {
  if (job.starts) open_[job.ticket] = std::make_unique<Digest>(*job.starts);
  auto it = open_.find(job.ticket);
  if (!job.lost) it->second->update(job.data);
  if (!job.ends) return;
  std::optional<std::string> digest;
  if (!job.lost) digest = it->second->hex();
  open_.erase(it);
  {
    std::lock_guard lock(mutex_);
    if (!forgotten_.erase(job.ticket)) results_.emplace(job.ticket, std::move(digest));
  }
  done_.notify_all();
}

void DigestQueue::push(Ticket ticket, std::string_view data, bool ends, bool lost) {
  Job job{.ticket = ticket, .data = std::string(data), .ends = ends, .lost = lost};
  if (auto it = unstarted_.find(ticket); it != unstarted_.end()) {
    job.starts = it->second;
    unstarted_.erase(it);
  }
  const size_t cost = job.data.size();
  jobs_.push(std::move(job), cost, kMaxQueued);
}

DigestQueue::Ticket DigestQueue::begin(Algorithm algorithm) {
  if (!tried_thread_) {
    tried_thread_ = true;
    (void)jobs_.start();
  }
  Ticket t = next_++;
  unstarted_.emplace(t, algorithm);  // started with its first bytes
  return t;
}

void DigestQueue::add(Ticket ticket, std::string_view bytes) {
  if (!bytes.empty()) push(ticket, bytes, false, false);
}

void DigestQueue::end(Ticket ticket, std::string_view last, bool lost) { push(ticket, last, true, lost); }

std::optional<std::string> DigestQueue::result(Ticket ticket) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return results_.contains(ticket); });
  auto node = results_.extract(ticket);
  return std::move(node.mapped());
}

void DigestQueue::forget(Ticket ticket) {
  std::lock_guard lock(mutex_);
  if (!results_.erase(ticket)) forgotten_.insert(ticket);
}

}  // namespace bm::hash
