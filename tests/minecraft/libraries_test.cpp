/*
 * Covers the steps from library descriptions to a class path: which libraries the rules allow on
 * Linux, where a Maven coordinate lies on disk, which repository a Forge row comes from, and which
 * native and download entries are usable. Malformed JSON values are fed in on purpose, since most
 * lookups answer them with an empty result. The last test checks the splash jar that is written
 * into the game folder.
 */
#include <gtest/gtest.h>

#include "minecraft/libraries.hpp"
#include "minecraft/splash_jar.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::minecraft;
using bm::json::Json;

// The verdict starts as refused and each rule that applies overwrites it, so an empty list refuses
// while a missing one allows. A rule applies when it names no system or names linux; version and
// arch are not looked at. Thus allow followed by disallow for osx stays allowed, and the same pair
// with linux ends refused.
TEST(Libraries, RulesDecideByTheLastRuleForThisPlatform) {
  struct Case {
    const char* rules;  // nullptr: no rules key
    bool allowed;
  } cases[] = {
      {nullptr, true},
      {R"([])", false},
      {R"([{"action":"allow"}])", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", false},
      {R"([{"action":"disallow","os":{"name":"linux"}}])", false},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"linux","version":"^99"}}])", true},
      {R"([{"os":{"arch":"x86"}}])", true},             // no action counts as allow, no name applies
      {R"([{"action":7}])", true},                      // a non-string action counts as allow
      {R"([{"action":"Allow"}])", false},               // only the exact text allows
      {R"([{"action":"allow"},{"action":"deny"}])", false},
  };
  for (const auto& c : cases) {
    if (!c.rules) {
      EXPECT_EQ(library_allowed(nullptr), c.allowed);
      continue;
    }
    Json rules = Json::parse(c.rules);
    EXPECT_EQ(library_allowed(&rules), c.allowed) << c.rules;
  }
}

// Dots become slashes only in the group, and fewer than three parts give no path. A fourth part is
// the classifier and a fifth is ignored: a.b:c:1:x:y ends in c-1-x.jar. Parts may be empty, so
// "::" still yields a path.
TEST(Libraries, MavenPaths) {
  struct Case {
    const char* coordinate;
    std::optional<std::string> path;
  } cases[] = {
      {"a.b:c", std::nullopt},
      {"", std::nullopt},
      {"a.b:c:1", "a/b/c/1/c-1.jar"},
      {"a.b:c:1:x:y", "a/b/c/1/c-1-x.jar"},
      {"::", "///-.jar"},
      {"net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:universal",
       "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10-universal.jar"},
  };
  for (const auto& c : cases) EXPECT_EQ(maven_path(c.coordinate), c.path) << c.coordinate;
}

TEST(Libraries, ForgeRowsAllHavePathsAndBases) {
  auto rows = forge_libraries();
  ASSERT_EQ(rows.size(), 18u);
  // Short marks instead of addresses, so the result shows directly which base was picked. The
  // indexes below also pin the order of the rows.
  LibraryBases bases{"F", "M", "C"};
  EXPECT_EQ(repository_base(bases, rows[0].repository), "F");
  EXPECT_EQ(repository_base(bases, rows[1].repository), "M");
  EXPECT_EQ(repository_base(bases, rows[5].repository), "C");
  EXPECT_EQ(repository_base(bases, rows[17].repository), "F");
  for (const auto& r : rows) EXPECT_TRUE(maven_path(r.coordinate).has_value()) << r.coordinate;
  // A row's own path counts as replaced, and so do these guava and commons-lang3 paths; gson is
  // left to the version's own list.
  EXPECT_TRUE(replaced_by_forge_rows(*maven_path(rows[5].coordinate)));
  EXPECT_TRUE(replaced_by_forge_rows("com/google/guava/guava/15.0/guava-15.0.jar"));
  EXPECT_TRUE(replaced_by_forge_rows("org/apache/commons/commons-lang3/3.1/commons-lang3-3.1.jar"));
  EXPECT_FALSE(replaced_by_forge_rows("com/google/code/gson/gson/2.2.4/gson-2.2.4.jar"));
}

// ${arch} is filled in with 64. An entry for another system, or one that is not a string, means
// there is no native to fetch.
TEST(Libraries, NativeClassifierOfThisPlatform) {
  EXPECT_EQ(native_classifier(Json::parse(R"({"natives":{"linux":"natives-linux-${arch}","windows":"w"}})")),
            "natives-linux-64");
  EXPECT_EQ(native_classifier(Json::parse(R"({"natives":{"linux":"natives-linux"}})")), "natives-linux");
  EXPECT_EQ(native_classifier(Json::parse(R"({"natives":{"windows":"natives-windows"}})")), std::nullopt);
  EXPECT_EQ(native_classifier(Json::parse(R"({"natives":{"linux":3}})")), std::nullopt);
}

TEST(Libraries, VersionDownloadNeedsPathAndUrl) {
  Json full = Json::parse(R"({"path":"a/b.jar","url":"http://x/a/b.jar","sha1":"ab","size":12})");
  auto d = version_download(&full);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, "a/b.jar");
  EXPECT_EQ(d->sha1, "ab");
  EXPECT_EQ(d->size, 12u);
  // A negative size is treated as unknown; converted to unsigned it would become a huge expected
  // length. The missing sha1 does not reject the entry either.
  Json bare = Json::parse(R"({"path":"a/b.jar","url":"u","size":-1})");
  EXPECT_EQ(version_download(&bare)->size, std::nullopt);
  Json no_url = Json::parse(R"({"path":"a/b.jar"})");
  EXPECT_FALSE(version_download(&no_url));
  EXPECT_FALSE(version_download(nullptr));
}

TEST(Libraries, FindVersionEntryTakesTheFirstExactId) {
  // The bare 3 must be skipped without an error, and of the two equal ids the first wins. Below,
  // "1.7" checks that a prefix is no match.
  Json versions = Json::parse(R"([3, {"id":"1.7.1"}, {"id":"1.7.10","url":"a"}, {"id":"1.7.10","url":"b"}])");
  ASSERT_NE(find_version_entry(versions, "1.7.10"), nullptr);
  EXPECT_EQ((*find_version_entry(versions, "1.7.10"))["url"], "a");
  EXPECT_EQ(find_version_entry(versions, "1.7"), nullptr);
  EXPECT_EQ(find_version_entry(Json::object(), "1.7.10"), nullptr);
}

// Java searches the class path from left to right, so a repeated entry must not move: the second
// a.jar is dropped and the first stays ahead of b.jar.
TEST(Libraries, ClassPathKeepsTheFirstPlaceOfEachFile) {
  ClassPath cp;
  add_class_path_entry(cp, "/g/libraries/a.jar");
  add_class_path_entry(cp, "/g/libraries/b.jar");
  add_class_path_entry(cp, "/g/libraries/a.jar");
  add_class_path_entry(cp, "/g/versions/1.7.10/1.7.10.jar");
  EXPECT_EQ(join_class_path(cp.entries), "/g/libraries/a.jar:/g/libraries/b.jar:/g/versions/1.7.10/1.7.10.jar");
  EXPECT_EQ(join_class_path({}), "");
}

TEST(SplashJar, WrittenWhenMissingOrDifferentAndLeftWhenEqual) {
  test::TempDir dir;
  auto jar = ensure_splash_jar(dir.path());
  ASSERT_TRUE(jar);
  EXPECT_EQ(*jar, dir / "tools/brindlemoor-splash.jar");
  EXPECT_EQ(test::read_file(*jar), std::string(splash_jar_bytes()));
  // A jar is a zip archive, and those begin with "PK".
  EXPECT_EQ(splash_jar_bytes().substr(0, 2), "PK");
  EXPECT_FALSE(splash_jar_differs(splash_jar_bytes()));
  EXPECT_TRUE(splash_jar_differs(std::string(splash_jar_bytes()) + "x"));

  // A file that exists with other content must be replaced, not accepted because it is there.
  test::write_file(*jar, "old");
  ensure_splash_jar(dir.path());
  EXPECT_EQ(test::read_file(*jar), std::string(splash_jar_bytes()));
}
