/*
 * Checks the bytes of the one-entry server list against a copy laid out by hand in golden, then
 * the length limit, the write errors and the function that recognises the legacy list.
 */
#include <gtest/gtest.h>

#include "minecraft/servers_dat.hpp"
#include "test_support.hpp"

using namespace bm::minecraft;

namespace {

// The file as the game reads it, built from the layout by hand.
std::string golden(const std::string& name_bytes, const std::string& ip_bytes) {
  // High byte first: 26 gives 00 1A. The length is that of the bytes as written, so a NUL stored
  // as two bytes counts as two.
  auto u16 = [](size_t n) { return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)}; };
  std::string s;
  s += std::string("\x0a\x00\x00", 3);
  s += std::string("\x09\x00\x07servers\x0a\x00\x00\x00\x01", 15);
  s += std::string("\x08\x00\x04name", 7) + u16(name_bytes.size()) + name_bytes;
  s += std::string("\x08\x00\x02ip", 5) + u16(ip_bytes.size()) + ip_bytes;
  // The literal is split because the a of acceptTextures is a hex digit and would be read as part
  // of \x0e.
  s += std::string("\x01\x00\x0e" "acceptTextures\x01", 18);
  s += std::string("\x00\x00", 2);
  return s;
}

}  // namespace

TEST(ServersDat, GoldenBytes) {
  struct Case {
    const char* what;
    std::string name, ip;
    std::string name_bytes;  // as written
  };
  const Case cases[] = {
      {"ASCII", "Brindlemoor Clockthorne #1", "mc.example", "Brindlemoor Clockthorne #1"},
      {"Cyrillic stays UTF-8", "Клокторн", "mc.example:25566", "Клокторн"},
      // U+1F600 as the surrogates D83D DE00, each in three bytes.
      {"emoji as surrogate pair", "A\xF0\x9F\x98\x80", "h", "A\xED\xA0\xBD\xED\xB8\x80"},
      {"NUL as two bytes", std::string("a\0b", 3), "h", "a\xC0\x80" "b"},
  };
  for (const auto& c : cases) {
    auto bytes = servers_dat_bytes(c.name, c.ip);
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_EQ(*bytes, golden(c.name_bytes, c.ip)) << c.what;
  }
  // The layout has 54 fixed bytes; the 26 of the default name make 80, and the host adds 10.
  EXPECT_EQ(servers_dat_bytes(default_server_name(), "mc.example")->size(), 80u + 10u);
}

TEST(ServersDat, WriteAndLimits) {
  bm::test::TempDir dir;
  ASSERT_TRUE(write_servers_dat(dir / "servers.dat", "N", "h"));
  EXPECT_EQ(bm::test::read_file(dir / "servers.dat"), golden("N", "h"));

  // A string's length is stored in two bytes, so 65535 is the largest that fits.
  EXPECT_TRUE(servers_dat_bytes(std::string(65535, 'a'), "h"));
  EXPECT_FALSE(servers_dat_bytes(std::string(65536, 'a'), "h"));
  auto r = write_servers_dat(dir / "servers.dat", "N", std::string(70000, 'h'));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to write servers.dat: ")) << r.error();
  r = write_servers_dat(dir / "missing" / "servers.dat", "N", "h");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to write servers.dat: ")) << r.error();
}

TEST(ServersDat, LegacyTest) {
  EXPECT_TRUE(is_legacy_servers_dat(std::string("\x00xBrindlemoor Clockthorne 1.7.10", 32)));
  // The default name shares its first two words with the legacy one but lacks 1.7.10, so those
  // words alone are not enough.
  EXPECT_FALSE(is_legacy_servers_dat(*servers_dat_bytes(default_server_name(), "h")));
  EXPECT_FALSE(is_legacy_servers_dat(""));
}
