#pragma once
// Command futures run on their own threads, so a sign-in that waits minutes
// never delays a poll.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/result.hpp"
#include "common/task.hpp"

namespace bm {

class CommandRuntime {
 public:
  // Starts `job` on a new detached thread; the system's text when no thread
  // can be started (the job then never runs).
  Status spawn(std::function<void()> job);
  // Waits until no job runs, at most `limit`; true when all ended.
  bool wait_idle(std::chrono::milliseconds limit);
  int running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace bm
