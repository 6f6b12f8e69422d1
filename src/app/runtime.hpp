#pragma once
// Command futures run on a bounded pool of threads of their own, so a sign-in
// that waits minutes never delays a poll, and a burst of calls is answered late
// rather than refused.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/result.hpp"
#include "common/task.hpp"

namespace bm {

class CommandRuntime {
 public:
  // The most threads that run command futures at once; later ones wait in
  // the order they came. The page keeps a few long ones running (a sign-in
  // waits up to 5 minutes, a launch, an install) beside its polls, far below
  // this; a page or peer that sends thousands of calls at a silent server
  // gets its answers late, never "Resource temporarily unavailable".
  static constexpr int kWorkerThreads = 32;
  // How long the runtime's end waits for jobs still running.
  static constexpr std::chrono::seconds kEndWait{10};

  CommandRuntime();
  // Waits, at most kEndWait, for the jobs: the application's other parts
  // (declared before the runtime) outlive them. Jobs still waiting then are
  // dropped, as at any application exit.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  // Queues `job`; a thread is started for it while fewer than kWorkerThreads
  // run and none is free. The system's text when no thread at all can be had
  // (the job then never runs).
  Status spawn(std::function<void()> job);
  // Waits until no job runs or waits, at most `limit`; true when all ended.
  bool wait_idle(std::chrono::milliseconds limit);
  // Jobs running or waiting.
  int running() const;
  // Threads of the pool.
  int threads() const;

 private:
  // Shared with the threads, so a thread that outlives the runtime never
  // touches freed memory.
  struct Pool {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    int pending = 0;  // queued or running
    int threads = 0;
    int free_threads = 0;
    bool stopping = false;
  };
  static void serve(const std::shared_ptr<Pool>& pool);
  std::shared_ptr<Pool> pool_;
};

}  // namespace bm
