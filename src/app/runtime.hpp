#pragma once
// Command futures run on their own threads, so a sign-in that waits minutes
// never delays a poll. Blocking work runs through run_blocking(), which turns an
// escaped exception into "Task join error: {}".
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

#include "common/result.hpp"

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

std::string task_join_error(const std::string& cause);

// Runs blocking work; its result, or "Task join error: {}" when it threw.
template <class F>
auto run_blocking(F&& work) -> std::invoke_result_t<F> {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(task_join_error(e.what()));
  } catch (...) {
    return fail(task_join_error("task panicked"));
  }
}

}  // namespace bm
