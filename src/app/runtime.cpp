#include "app/runtime.hpp"

#include <system_error>
#include <thread>

namespace bm {

CommandRuntime::CommandRuntime() : pool_(std::make_shared<Pool>()) {}

CommandRuntime::~CommandRuntime() {
  wait_idle(kEndWait);
  std::lock_guard l(pool_->mutex);
  pool_->stopping = true;
  pool_->pending -= static_cast<int>(pool_->queue.size());
  pool_->queue.clear();
  pool_->work.notify_all();
}

void CommandRuntime::serve(const std::shared_ptr<Pool>& pool) {
  std::unique_lock l(pool->mutex);
  for (;;) {
    ++pool->free_threads;
    pool->work.wait(l, [&] { return pool->stopping || !pool->queue.empty(); });
    --pool->free_threads;
    if (pool->queue.empty()) {
      --pool->threads;
      return;
    }
    auto job = std::move(pool->queue.front());
    pool->queue.pop_front();
    l.unlock();
    try {
      job();
    } catch (...) {
      // A job answers its own call; nothing may escape the thread.
    }
    job = nullptr;
    l.lock();
    if (--pool->pending == 0) pool->idle.notify_all();
  }
}

Status CommandRuntime::spawn(std::function<void()> job) {
  std::lock_guard l(pool_->mutex);
  pool_->queue.push_back(std::move(job));
  ++pool_->pending;
  // A free thread may already be woken for an earlier job: count those too.
  const int waiting = static_cast<int>(pool_->queue.size());
  if (pool_->free_threads >= waiting || pool_->threads >= kWorkerThreads) {
    pool_->work.notify_one();
    return {};
  }
  try {
    std::thread([pool = pool_] { serve(pool); }).detach();
    ++pool_->threads;
  } catch (const std::system_error& e) {
    if (pool_->threads > 0) return {};  // the threads there are will take it
    pool_->queue.pop_back();
    --pool_->pending;
    return fail(e.what());
  }
  return {};
}

bool CommandRuntime::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock l(pool_->mutex);
  return pool_->idle.wait_for(l, limit, [&] { return pool_->pending == 0; });
}

int CommandRuntime::running() const {
  std::lock_guard l(pool_->mutex);
  return pool_->pending;
}

int CommandRuntime::threads() const {
  std::lock_guard l(pool_->mutex);
  return pool_->threads;
}

}  // namespace bm
