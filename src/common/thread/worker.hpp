#pragma once
// The core's threads: started, stopped and joined here, under these rules.
//
// - A Worker is one thread owned by one object. Its body may use that
//   object's members: the owner declares the Worker after them, so the
//   Worker is destroyed first, and its destructor asks the body to stop and
//   waits for it. A body that sleeps until told there is no more work must be
//   told so before that (a JobQueue does it for its own).
// - Starting a Worker can fail when the system has no thread to give. The
//   owner then does the work on the caller's thread, so callers see the same
//   answers, later; the other kinds answer the system's text.
// - A JobQueue does jobs in order on one Worker behind a single caller;
//   finish() or its destructor does what is still queued, then joins.
// - A detached thread (start_detached) has no one to wait for it: its body
//   owns, by value or shared_ptr, everything it uses but the host (which is
//   never destroyed), and ends on its own (a pipe's end, a child's exit, a
//   sleep).
// - A ThreadPool's threads are detached and share the pool's state through a
//   shared_ptr, so one that outlives the pool never touches freed memory. The
//   pool's end drops the jobs still waiting; the owner waits for the running
//   ones first (wait_idle) as long as what they use must stay.
// - run_on_thread and parallel_for (parallel.hpp) return only once every
//   thread they started has ended.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/result.hpp"

namespace bm {

class Worker {
 public:
  Worker() = default;
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `body` on a new thread called `name` (15 characters at most; none:
  // unnamed). False when no thread can be started: the body never runs. One
  // start per Worker.
  [[nodiscard]] bool start(std::function<void()> body, const char* name = nullptr);
  // Asks the body to end early; it looks at stop_requested() at its own pace.
  void request_stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }
  // Waits for the body to end; returns at once without a running thread.
  void join();

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Starts `body` on a thread nobody joins; the system's text when none can be
// started (the body then never runs).
Status start_detached(std::function<void()> body, const char* name = nullptr);

// Runs `body` on a new thread with `stack_bytes` of stack called `name` and
// waits for it; the system's text when the thread cannot be started.
Status run_on_thread(const std::function<void()>& body, size_t stack_bytes, const char* name);

// Jobs run on at most `max_threads` detached threads, each started when a job
// finds no free one; the jobs beyond wait in the order they came. A job's
// exception is dropped: nothing may escape a thread.
class ThreadPool {
 public:
  explicit ThreadPool(int max_threads);
  // Drops the jobs still waiting; the running ones end on their own.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `job`. The system's text when no thread at all can be had (the
  // job then never runs).
  Status spawn(std::function<void()> job);
  // Waits until no job runs or waits, at most `limit`; true when all ended.
  bool wait_idle(std::chrono::milliseconds limit);
  // Jobs running or waiting.
  int pending() const;
  int threads() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    int pending = 0;  // queued or running
    int threads = 0;
    int free_threads = 0;
    bool stopping = false;
  };
  static void serve(const std::shared_ptr<Shared>& shared);
  const int max_threads_;
  std::shared_ptr<Shared> shared_;
};

// Jobs handled in the order pushed, on one thread behind the one caller that
// pushes them. Each job has a cost (bytes, blocks) that stays counted until
// the job is handled, so the caller can hold back while much is outstanding.
template <class Job>
class JobQueue {
 public:
  // `handle` runs on the queue's thread, never with the queue's lock held.
  explicit JobQueue(std::function<void(Job&)> handle) : handle_(std::move(handle)) {}
  ~JobQueue() { finish(); }
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Starts the thread. Without one (none could be started, or after finish())
  // push() handles each job at once on the caller's thread.
  bool start() { return threaded_ = worker_.start([this] { run(); }); }

  // Queues `job`, first waiting while the outstanding cost is `limit` or more.
  void push(Job job, size_t cost, size_t limit = std::numeric_limits<size_t>::max()) {
    if (!threaded_) {
      handle_(job);
      return;
    }
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return outstanding_ < limit; });
      outstanding_ += cost;
      queue_.emplace_back(std::move(job), cost);
    }
    work_.notify_one();
  }

  // Waits until the outstanding cost is below `limit`.
  void wait_below(size_t limit) {
    if (!threaded_) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return outstanding_ < limit; });
  }

  // Handles what is queued and ends the thread.
  void finish() {
    if (!threaded_) return;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_one();
    worker_.join();
    threaded_ = false;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto [job, cost] = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      handle_(job);
      lock.lock();
      outstanding_ -= cost;
      room_.notify_one();
    }
  }

  std::function<void(Job&)> handle_;
  bool threaded_ = false;  // the caller's own
  std::mutex mutex_;       // guards the rest
  std::condition_variable work_, room_;
  std::deque<std::pair<Job, size_t>> queue_;
  size_t outstanding_ = 0;  // pushed and not yet handled
  bool closing_ = false;
  Worker worker_;
};

}  // namespace bm
