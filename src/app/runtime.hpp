#pragma once
// Command futures run on their own threads, so a sign-in that waits minutes
// never delays a poll.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/result.hpp"
#include "common/task.hpp"

namespace bm {

class CommandRuntime {
 public:
  // How long the runtime's end waits for jobs still running.
  static constexpr std::chrono::seconds kEndWait{10};

  CommandRuntime();
  // Waits, at most kEndWait, for the running jobs: the application's other
  // parts (declared before the runtime) outlive them.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  // Starts `job` on a new detached thread; the system's text when no thread
  // can be started (the job then never runs).
  Status spawn(std::function<void()> job);
  // Waits until no job runs, at most `limit`; true when all ended.
  bool wait_idle(std::chrono::milliseconds limit);
  int running() const;

 private:
  // Shared with the threads, so a job that outlives the runtime never counts
  // itself out in freed memory.
  struct Count {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<Count> count_;
};

}  // namespace bm
