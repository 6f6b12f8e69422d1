#include "common/io/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "test_support.hpp"

namespace bm::files {
namespace {

using namespace std::chrono_literals;

TEST(Files, ReadersAndWritersRefuseWhatIsNotARegularFile) {
  test::TempDir dir;
  const fs::path fifo = dir / "state.json";
  fs::create_directories(dir / "folder");
  struct Case {
    const char* what;
    std::function<std::optional<std::string>(const fs::path&)> call;  // the error, if any
  };
  auto error_of = [](const auto& r) -> std::optional<std::string> {
    if (r) return std::nullopt;
    return r.error();
  };
  const std::vector<Case> cases = {
      {"read_all", [&](const fs::path& p) { return error_of(read_all(p)); }},
      {"read_range", [&](const fs::path& p) { return error_of(read_range(p, 0, 10)); }},
      {"regular_file_size", [&](const fs::path& p) { return error_of(regular_file_size(p)); }},
      {"write_whole", [&](const fs::path& p) { return error_of(write_whole(p, "12345")); }},
  };
  for (const auto& c : cases) {
    std::optional<std::string> fifo_error;
    {
      test::FifoTrap trap(fifo);
      EXPECT_LT(test::time_of([&] { fifo_error = c.call(fifo); }), 2s) << c.what << " waited on the FIFO";
    }
    ASSERT_TRUE(fifo_error.has_value()) << c.what;
    if (std::string(c.what) != "write_whole") {
      EXPECT_EQ(*fifo_error, kNotRegularFile) << c.what;
    }
    auto folder_error = c.call(dir / "folder");
    EXPECT_TRUE(folder_error.has_value()) << c.what;
  }
  test::FifoTrap trap(fifo);
  EXPECT_FALSE(read_utf8(fifo).has_value());
}

TEST(Files, ReadAllKeepsItsCapAndReadRangeItsWindow) {
  test::TempDir dir;
  test::write_file(dir / "f", "0123456789");
  struct Case {
    uint64_t cap;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{10, true}, {100, true}, {9, false}, {0, false}}) {
    auto r = read_all(dir / "f", c.cap);
    EXPECT_EQ(r.has_value(), c.ok) << c.cap;
    if (r) {
      EXPECT_EQ(*r, "0123456789");
    } else {
      EXPECT_EQ(r.error(), "file is larger than " + std::to_string(c.cap) + " bytes");
    }
  }
  EXPECT_EQ(read_all(dir / "empty-cap", 0).error().find("No such file"), 0u);
  test::write_file(dir / "empty", "");
  EXPECT_EQ(read_all(dir / "empty", 0), "");
  EXPECT_EQ(read_range(dir / "f", 3, 4), "3456");
  EXPECT_EQ(read_range(dir / "f", 8, 4), "89");
  EXPECT_EQ(read_range(dir / "f", 20, 4), "");
  EXPECT_EQ(regular_file_size(dir / "f"), 10u);
}

}  // namespace
}  // namespace bm::files
