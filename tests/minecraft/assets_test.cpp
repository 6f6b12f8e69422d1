/*
 * Checks how the game's assets become work and progress: the index id taken from a version file,
 * the hashes still missing on disk, and the step shown while objects download. The tests call the
 * functions directly with literal JSON and a temporary folder, so no network takes part.
 */
#include <gtest/gtest.h>

#include "minecraft/assets.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::json::Json;

namespace {
std::string hash_of(char c) { return std::string(40, c); }
}  // namespace

TEST(AssetProgress, OneEventPerTwentyFiveObjects) {
  std::vector<ProgressStep> events;
  // Events come at i = 0, 25, ... 975, which makes 40, and the text shows i + 1. The percentages
  // fit 60 + 15 * i / total rounded down: i = 125 gives 61, i = 975 gives 74.
  for (uint64_t i = 0; i < 1000; ++i)
    if (auto s = asset_download_progress(i, 1000)) events.push_back(*s);
  ASSERT_EQ(events.size(), 40u);
  EXPECT_EQ(events[0], (ProgressStep{"Загрузка ресурсов игры (1/1000)...", 60}));
  EXPECT_EQ(events[1], (ProgressStep{"Загрузка ресурсов игры (26/1000)...", 60}));
  EXPECT_EQ(events[2], (ProgressStep{"Загрузка ресурсов игры (51/1000)...", 60}));
  EXPECT_EQ(events[5], (ProgressStep{"Загрузка ресурсов игры (126/1000)...", 61}));
  EXPECT_EQ(events[39], (ProgressStep{"Загрузка ресурсов игры (976/1000)...", 74}));

  EXPECT_EQ(asset_download_progress(0, 1), (ProgressStep{"Загрузка ресурсов игры (1/1)...", 60}));
  EXPECT_EQ(asset_download_progress(25, 26), (ProgressStep{"Загрузка ресурсов игры (26/26)...", 74}));
  EXPECT_EQ(asset_download_progress(1, 2), std::nullopt);
}

TEST(AssetIndexId, FromTheVersionFileElseTheDefault) {
  EXPECT_EQ(asset_index_id(Json::parse(R"({"assetIndex":{"id":"legacy"}})")), "legacy");
  // An id that is not a string counts as absent.
  EXPECT_EQ(asset_index_id(Json::parse(R"({"assetIndex":{"id":5}})")), "1.7.10");
  EXPECT_EQ(asset_index_id(Json::object()), "1.7.10");
}

TEST(AssetObjects, MissingListByNameOrderAndOnlySha1Names) {
  test::TempDir dir;
  auto assets = dir.path() / "assets";
  const std::string a = hash_of('a'), b = hash_of('b'), c = hash_of('c'), d = hash_of('d');
  test::write_file(assets / "objects/cc" / c, "");        // zero bytes still count as present
  std::filesystem::create_directories(assets / "objects/dd" / d);  // so does a folder
  Json objects = Json::parse(R"({
    "z/last": {"hash": ")" + a + R"("},
    "a/first": {"hash": ")" + b + R"("},
    "m/same": {"hash": ")" + a + R"("},
    "present": {"hash": ")" + c + R"("},
    "folder": {"hash": ")" + d + R"("},
    "no-hash": {"size": 3},
    "number": {"hash": 7},
    "short": {"hash": "a"},
    "escape": {"hash": "../../../../../../../../../../../../etc/x"},
    "not-hex": {"hash": "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}
  })");
  // Keys set the order: "a/first" gives b, then "m/same" and "z/last" both give a, which stays
  // listed twice.
  EXPECT_EQ(collect_missing_asset_hashes(objects, assets), (std::vector<std::string>{b, a, a}));
  EXPECT_EQ(asset_object_path(assets, a), assets / "objects/aa" / a);
  EXPECT_EQ(asset_object_path(assets, "a/"), std::nullopt);
  EXPECT_FALSE(asset_object_missing(assets, "../x"));
}
