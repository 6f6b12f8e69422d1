#include <gtest/gtest.h>

#include "app/memory_probe.hpp"
#include "common/io/files.hpp"

using namespace bm;

TEST(MemoryProbe, RecommendationBoundaries) {
  std::vector<std::pair<uint64_t, uint32_t>> cases = {
      {16384, 5120}, {24000, 6144}, {23999, 5120}, {14000, 5120}, {13999, 4096},
      {7000, 4096},  {6999, 3072},  {0, 3072},     {UINT64_MAX, 6144}};
  for (auto [mb, rec] : cases) EXPECT_EQ(recommended_ram_mb(mb), rec) << mb;
}

TEST(MemoryProbe, ParsesTotalMemoryText) {
  // Surrounding whitespace and a plus sign are accepted; a unit, a second number or a value above
  // 2^64 - 1 is not.
  std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
      {"8589934591\n", 8589934591ull},
      {"+8589934592", 8589934592ull},
      {"  17179869184 \r\n", 17179869184ull},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"8589934592 B", std::nullopt},
      {"1\n2", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_total_memory_bytes(text), expected) << text;
  // One byte short of 8 GiB rounds down to 8191 MB.
  EXPECT_EQ(*parse_total_memory_bytes("8589934591") >> 20, 8191u);
}

TEST(MemoryProbe, ReadsMeminfoAndTheMachine) {
  EXPECT_EQ(meminfo_total_mb("MemTotal:       16777216 kB\nMemFree: 1 kB\n"), 16384u);
  EXPECT_EQ(meminfo_total_mb("MemFree: 1 kB\n"), std::nullopt);
  // The kernel's own count, read either way, is the same number of MB.
  auto meminfo = files::read_all("/proc/meminfo");
  ASSERT_TRUE(meminfo) << meminfo.error();
  ASSERT_TRUE(meminfo_total_mb(*meminfo));
  EXPECT_EQ(detect_total_ram_mb(), *meminfo_total_mb(*meminfo));
}
