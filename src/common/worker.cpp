#include "common/worker.hpp"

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

namespace {
void* run_body(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

Status run_on_thread(const std::function<void()>& body, size_t stack_bytes, const char* name) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));
  pthread_setname_np(thread, name);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace bm
