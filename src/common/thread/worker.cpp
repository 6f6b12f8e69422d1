#include "common/thread/worker.hpp"

#include <pthread.h>

#include <cstring>
#include <system_error>

namespace bm {

namespace {

std::function<void()> named(std::function<void()> body, const char* name) {
  if (!name) return body;
  return [body = std::move(body), name] {
    pthread_setname_np(pthread_self(), name);
    body();
  };
}

}  // namespace

Worker::~Worker() {
  request_stop();
  join();
}

bool Worker::start(std::function<void()> body, const char* name) {
  try {
    thread_ = std::thread(named(std::move(body), name));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Worker::join() {
  if (thread_.joinable()) thread_.join();
}

Status start_detached(std::function<void()> body, const char* name) {
  try {
    std::thread(named(std::move(body), name)).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {};
}

ThreadPool::ThreadPool(int max_threads) : max_threads_(max_threads), shared_(std::make_shared<Shared>()) {}

ThreadPool::~ThreadPool() {
  std::lock_guard l(shared_->mutex);
  shared_->stopping = true;
  shared_->pending -= static_cast<int>(shared_->queue.size());
  shared_->queue.clear();
  shared_->work.notify_all();
}

void ThreadPool::serve(const std::shared_ptr<Shared>& shared) {
  std::unique_lock l(shared->mutex);
  for (;;) {
    ++shared->free_threads;
    shared->work.wait(l, [&] { return shared->stopping || !shared->queue.empty(); });
    --shared->free_threads;
    if (shared->queue.empty()) {
      --shared->threads;
      return;
    }
    auto job = std::move(shared->queue.front());
    shared->queue.pop_front();
    l.unlock();
    try {
      job();
    } catch (...) {
    }
    job = nullptr;
    l.lock();
    if (--shared->pending == 0) shared->idle.notify_all();
  }
}

Status ThreadPool::spawn(std::function<void()> job) {
  std::lock_guard l(shared_->mutex);
  shared_->queue.push_back(std::move(job));
  ++shared_->pending;
  // A free thread may already be woken for an earlier job: count those too.
  const int waiting = static_cast<int>(shared_->queue.size());
  if (shared_->free_threads >= waiting || shared_->threads >= max_threads_) {
    shared_->work.notify_one();
    return {};
  }
  if (auto started = start_detached([shared = shared_] { serve(shared); }); !started) {
    if (shared_->threads > 0) return {};  // the threads there are will take it
    shared_->queue.pop_back();
    --shared_->pending;
    return started;
  }
  ++shared_->threads;
  return {};
}

bool ThreadPool::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock l(shared_->mutex);
  return shared_->idle.wait_for(l, limit, [&] { return shared_->pending == 0; });
}

int ThreadPool::pending() const {
  std::lock_guard l(shared_->mutex);
  return shared_->pending;
}

int ThreadPool::threads() const {
  std::lock_guard l(shared_->mutex);
  return shared_->threads;
}

namespace {
void* run_body(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

Status run_on_thread(const std::function<void()>& body, size_t stack_bytes, const char* name) {
  // Named on the thread itself, so the body never runs under another name.
  const std::function<void()> run = named([&body] { body(); }, name);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&run));
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace bm
