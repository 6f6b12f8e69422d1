#include "common/thread/worker.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace bm;

TEST(Worker, DestroyingItStopsTheBodyAndWaitsForIt) {
  std::atomic<bool> ended{false};
  {
    Worker w;
    ASSERT_TRUE(w.start([&] {
      while (!w.stop_requested()) std::this_thread::yield();
      ended = true;
    }));
  }
  EXPECT_TRUE(ended);
}

TEST(Worker, ThreadsCarryTheirNames) {
  auto name_of_this_thread = [] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name);
  };
  std::string joined_name;
  {
    Worker w;
    ASSERT_TRUE(w.start([&] { joined_name = name_of_this_thread(); }, "bm-test-worker"));
  }
  EXPECT_EQ(joined_name, "bm-test-worker");

  std::promise<std::string> detached_name;
  ASSERT_TRUE(start_detached([&] { detached_name.set_value(name_of_this_thread()); }, "bm-test-free"));
  EXPECT_EQ(detached_name.get_future().get(), "bm-test-free");

  std::string stack_name;
  ASSERT_TRUE(run_on_thread([&] { stack_name = name_of_this_thread(); }, size_t(1) << 20, "bm-test-stack"));
  EXPECT_EQ(stack_name, "bm-test-stack");
}

TEST(JobQueue, JobsInOrderTheCallerHeldBackByWhatIsOutstanding) {
  // A job blocks until released, so what is outstanding is known at each step.
  std::vector<int> done;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  JobQueue<int> q([&](int& job) {
    if (job == 0) released.wait();
    done.push_back(job);
  });
  ASSERT_TRUE(q.start());
  q.push(0, 5);
  q.push(1, 5);
  // Ten outstanding: a push that waits below ten only goes on once the first
  // job is handled.
  auto held = std::async(std::launch::async, [&] { q.push(2, 1, 10); });
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  held.get();
  q.push(3, 1);
  q.finish();  // handles what is still queued
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
  q.push(4, 1);  // after finish: at once, on this thread
  EXPECT_EQ(done.back(), 4);
}

TEST(JobQueue, WithoutAThreadEveryJobIsHandledAtOnce) {
  std::vector<int> done;
  JobQueue<int> q([&](int& job) { done.push_back(job); });
  q.push(1, 100, 1);
  q.wait_below(1);
  EXPECT_EQ(done, (std::vector<int>{1}));
}
