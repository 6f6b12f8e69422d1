#pragma once
// A value behind a mutex that marks itself poisoned when a holder leaves by an
// exception. The mark is never cleared: later users see it and report or skip.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace bm {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& g) : g_(&g), lock_(g.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (g_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) g_->poisoned_ = true;
    }
    T& operator*() { return g_->value_; }
    T* operator->() { return &g_->value_; }

   private:
    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Empty when the lock is poisoned (the lock is then released again at once).
  std::optional<Lock> lock() {
    Lock l(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(l));
  }

  bool poisoned() const { return poisoned_; }
  // For tests and for code that deliberately gives up a broken state.
  void poison() { poisoned_ = true; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace bm
