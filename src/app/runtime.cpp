#include "app/runtime.hpp"

#include <system_error>
#include <thread>

namespace bm {

Status CommandRuntime::spawn(std::function<void()> job) {
  {
    std::lock_guard l(mutex_);
    ++running_;
  }
  auto body = [this, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // A job answers its own call; nothing may escape the thread.
    }
    std::lock_guard l(mutex_);
    if (--running_ == 0) idle_.notify_all();
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    std::lock_guard l(mutex_);
    if (--running_ == 0) idle_.notify_all();
    return fail(e.what());
  }
  return {};
}

bool CommandRuntime::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock l(mutex_);
  return idle_.wait_for(l, limit, [&] { return running_ == 0; });
}

int CommandRuntime::running() const {
  std::lock_guard l(mutex_);
  return running_;
}

}  // namespace bm
