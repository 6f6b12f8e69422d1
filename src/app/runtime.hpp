#pragma once
// Command futures run on a bounded pool of threads of their own, so a sign-in
// that waits minutes never delays a poll, and a burst of calls is answered late
// rather than refused.
#include <chrono>
#include <functional>

#include "common/result.hpp"
#include "common/thread/task.hpp"
#include "common/thread/worker.hpp"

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

  CommandRuntime() = default;
  // Waits, at most kEndWait, for the jobs: the application's other parts
  // (declared before the runtime) outlive them. Jobs still waiting then are
  // dropped, as at any application exit.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  // Queues `job`; a thread is started for it while fewer than kWorkerThreads
  // run and none is free. The system's text when no thread at all can be had
  // (the job then never runs).
  Status spawn(std::function<void()> job) { return pool_.spawn(std::move(job)); }
  // Waits until no job runs or waits, at most `limit`; true when all ended.
  bool wait_idle(std::chrono::milliseconds limit) { return pool_.wait_idle(limit); }
  // Jobs running or waiting.
  int running() const { return pool_.pending(); }
  // Threads of the pool.
  int threads() const { return pool_.threads(); }

 private:
  ThreadPool pool_{kWorkerThreads};
};

}  // namespace bm
