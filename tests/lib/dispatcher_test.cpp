/*
 * Checks that each table entry's name looks up that same entry, which a name listed twice would
 * break.
 */
#include <gtest/gtest.h>

#include "fakes/fake_host.hpp"
#include "lib/dispatcher.hpp"
#include "test_support.hpp"

using namespace bm;

TEST(Dispatcher, TableHasEveryCommandOnce) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 39u);
  int sync = 0;
  for (const auto& c : table) {
    EXPECT_EQ(find_command(c.name), &c);
    sync += c.kind == CommandKind::Sync;
  }
  EXPECT_EQ(sync, 12);
}
