// The GTK host's thread rule: work handed over from another thread runs on the
// thread that runs the loop, never on the thread that handed it over.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gtk/gtk_host.hpp"

TEST(GtkHostThreads, WorkFromAnotherThreadWaitsForTheLoopThread) {
  bm::GtkHost host;  // no loop runs, as before the start and during the exit
  bool ran = false;
  std::thread::id ran_on;
  std::thread worker([&] {
    host.post([&] {
      ran = true;
      ran_on = std::this_thread::get_id();
    });
  });
  worker.join();
  EXPECT_FALSE(ran);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}
