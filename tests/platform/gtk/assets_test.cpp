/*
 * Checks that asset tables compiled into the program serve the same files as the directory they
 * came from. One helper walks a directory, requests each file through serve_asset and then
 * compares the two sets of paths; the fixture and product tests both run it. The nonce is passed
 * in as a function, so the served HTML is predictable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/app_config.hpp"
#include "app/embedded_assets.hpp"
#include "test_support.hpp"

namespace bm::test {
const AssetTable& fixture_assets();
}

using namespace bm;
namespace fs = std::filesystem;

namespace {
// Every file of `dist` comes back from `table` byte for byte with its type;
// the table holds nothing else.
void expect_round_trip(const AssetTable& table, const fs::path& dist) {
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    std::string path = "/" + fs::relative(e.path(), dist).generic_string();
    on_disk.insert(path);
    SCOPED_TRACE(path);
    std::string original = bm::test::read_file(e.path());
    // A fixed nonce lets the expected page be rebuilt below.
    auto served = serve_asset(table, path, content_security_policy(), [] { return std::string("42"); });
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type, content_type_for(path));
    EXPECT_NE(served.content_type, "application/octet-stream");
    if (path.ends_with(".html")) {
      // The page as built, with each placeholder standing for the nonce.
      std::string expected = original;
      for (auto ph : {kStyleNoncePlaceholder, kScriptNoncePlaceholder})
        for (size_t p; (p = expected.find(ph)) != std::string::npos;) expected.replace(p, ph.size(), "42");
      EXPECT_EQ(served.body, expected);
      ASSERT_TRUE(served.security_policy);
    } else {
      EXPECT_EQ(served.body, original);
      EXPECT_FALSE(served.security_policy);
    }
  }
  std::set<std::string> in_table;
  for (const auto& e : table.entries) in_table.insert(std::string(e.path));
  // The loop finds files the table lacks; this also finds entries with no file.
  EXPECT_EQ(in_table, on_disk);
  EXPECT_EQ(serve_asset(table, "/assets/not-there.js", content_security_policy()).status, 404);
}
}  // namespace

TEST(AssetTable, FixtureRoundTrip) {
  const AssetTable& t = bm::test::fixture_assets();
  expect_round_trip(t, BM_FIXTURE_DIST);
  ASSERT_EQ(t.entries.size(), 4u);
  // One script module, so one hash for every page; the header carries it.
  ASSERT_EQ(t.script_hashes.size(), 1u);
  // A SHA-256 digest has 32 bytes, so its base64 form ends in exactly one '='.
  EXPECT_TRUE(t.script_hashes[0].starts_with("'sha256-") && t.script_hashes[0].ends_with("='"));
  auto index = serve_asset(t, "/index.html", content_security_policy(), [] { return std::string("7"); });
  EXPECT_NE(index.security_policy->find("style-src 'self' 'unsafe-inline' 'nonce-7'"), std::string::npos);
  EXPECT_NE(index.security_policy->find("; script-src 'self' " + std::string(t.script_hashes[0])), std::string::npos);
  EXPECT_NE(index.body.find("<style nonce=\"7\">"), std::string::npos);
}

TEST(AssetTable, ProductTableMatchesItsDist) {
  const AssetTable& t = embedded::frontend_assets();
  expect_round_trip(t, BM_PRODUCT_DIST);
  // An empty directory and an empty table would also match, so the page itself is required.
  EXPECT_EQ(serve_asset(t, "/index.html", content_security_policy()).status, 200);
}

TEST(AssetTable, IconsArePng) {
  for (auto png : {embedded::window_icon_png(), embedded::tray_icon_png()}) {
    // Signature 8, chunk length 4, type 4, width 4 and height 4 make 24 bytes, which keeps the
    // reads at 19 and 23 in range.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()), 8), "\x89PNG\r\n\x1a\n");
  }
  // The tray picture is 44 x 44 (the IHDR width and height, big-endian).
  auto tray = embedded::tray_icon_png();
  EXPECT_EQ(tray[19], 44);
  EXPECT_EQ(tray[23], 44);
}
