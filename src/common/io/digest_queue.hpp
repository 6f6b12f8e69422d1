#pragma once
// Digests of many small files computed in turn on one worker thread behind the
// caller: each file's bytes are copied in as they pass, and its digest is asked
// for when the caller needs it, so hashing one file overlaps with fetching the
// next.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/io/hash.hpp"
#include "common/thread/worker.hpp"

namespace bm::hash {

class DigestQueue {
 public:
  using Ticket = uint64_t;

  DigestQueue();
  DigestQueue(const DigestQueue&) = delete;
  DigestQueue& operator=(const DigestQueue&) = delete;

  // A new digest. Without a worker thread (none could be started) every call
  // hashes at once instead.
  Ticket begin(Algorithm algorithm);
  // Copies the bytes; waits while much is still unhashed.
  void add(Ticket ticket, std::string_view bytes);
  // The last bytes (if any) are handed over with the end; `lost` when the
  // digest cannot stand for the file. A file handed over whole this way costs
  // the worker one wake-up.
  void end(Ticket ticket, std::string_view last = {}, bool lost = false);
  // The digest of an ended ticket in lower-case hex, none when it was lost.
  // Waits for it; each ticket answers once.
  std::optional<std::string> result(Ticket ticket);
  // A ticket whose result is never asked for.
  void forget(Ticket ticket);

 private:
  // A ticket's first job starts its digest, its last one ends it.
  struct Job {
    Ticket ticket;
    std::optional<Algorithm> starts{};
    std::string data{};
    bool ends = false;
    bool lost = false;
  };
  void push(Ticket ticket, std::string_view data, bool ends, bool lost);
  void apply(Job& job);

  Ticket next_ = 1;                                  // the caller's own
  std::map<Ticket, Algorithm> unstarted_;            // the caller's own
  bool tried_thread_ = false;                        // the caller's own
  std::map<Ticket, std::unique_ptr<Digest>> open_;  // the worker's own
  std::mutex mutex_;                                 // guards the two below
  std::condition_variable done_;
  std::map<Ticket, std::optional<std::string>> results_;
  std::set<Ticket> forgotten_;
  JobQueue<Job> jobs_;  // last: its thread ends before the maps go
};

}  // namespace bm::hash
