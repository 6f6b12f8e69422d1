/*
 * Runs each job on a detached thread and keeps a shared count of the running ones. Waiting and
 * destruction work on that count, since detached threads cannot be joined.
 */
#include "app/runtime.hpp"

#include <system_error>
#include <thread>

namespace bm {

CommandRuntime::CommandRuntime() : count_(std::make_shared<Count>()) {}

CommandRuntime::~CommandRuntime() { wait_idle(kEndWait); }

Status CommandRuntime::spawn(std::function<void()> job) {
  {
    // Counted before the thread starts, so a wait_idle right after spawn cannot miss the job.
    std::lock_guard l(count_->mutex);
    ++count_->running;
  }
  auto done = [count = count_] {
    std::lock_guard l(count->mutex);
    if (--count->running == 0) count->idle.notify_all();
  };
  auto body = [done, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // A job answers its own call; nothing may escape the thread.
    }
    done();
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    // No thread took the job, so its count is taken back here; otherwise wait_idle would run to
    // its limit.
    done();
    return fail(e.what());
  }
  return {};
}

bool CommandRuntime::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock l(count_->mutex);
  // The predicate is tested before sleeping, so an idle runtime answers at once.
  return count_->idle.wait_for(l, limit, [&] { return count_->running == 0; });
}

int CommandRuntime::running() const {
  std::lock_guard l(count_->mutex);
  return count_->running;
}

}  // namespace bm
