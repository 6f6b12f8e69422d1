// The GTK host's thread rule: work handed over from another thread runs on the
// thread that runs the loop, never on the thread that handed it over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/gtk/gtk_host.hpp"
#include "platform/gtk/page_painting.hpp"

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

namespace {
std::optional<std::string> in_child_environment(const char* name) {
  GAppLaunchContext* context = bm::new_child_launch_context();
  gchar** env = g_app_launch_context_get_environment(context);
  const gchar* value = g_environ_getenv(env, name);
  std::optional<std::string> out;
  if (value) out = value;
  g_strfreev(env);
  g_object_unref(context);
  return out;
}
}  // namespace

// The launcher's painting choice reaches its web process through the
// environment, but neither overrides the user's own setting nor follows the
// browser the launcher opens.
TEST(PagePainting, ChosenOnlyWhenUnsetAndKeptFromOpenedPrograms) {
  const char* name = bm::kCpuPaintingVariable;
  setenv(name, "0", 1);
  EXPECT_FALSE(bm::choose_page_painting());
  EXPECT_STREQ(std::getenv(name), "0");
  EXPECT_EQ(in_child_environment(name), "0");

  unsetenv(name);
  setenv("BM_TEST_OTHER_VARIABLE", "kept", 1);
  EXPECT_TRUE(bm::choose_page_painting());
  EXPECT_STREQ(std::getenv(name), "1");
  EXPECT_EQ(in_child_environment(name), std::nullopt);
  EXPECT_EQ(in_child_environment("BM_TEST_OTHER_VARIABLE"), "kept");
  unsetenv(name);
  unsetenv("BM_TEST_OTHER_VARIABLE");
}
