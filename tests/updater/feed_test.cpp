/*
 * Feeds JSON text straight to parse_feed, with no server involved, and looks at the release or the
 * error it returns. One test reads a full document field by field; the table covers the shorter
 * forms that are accepted and the documents that are refused. The platform expected throughout is
 * linux-x86_64.
 */
#include "updater/feed.hpp"

#include <gtest/gtest.h>

namespace bm::updater {
namespace {

TEST(Feed, ReadsTheReleaseForThisSystem) {
  // The Windows entry stands first, so taking the first platform would give the wrong address.
  // Unknown members, both at the top and inside a platform, must be ignored.
  auto r = parse_feed(R"({
    "version": "1.0.17", "notes": "Fixes", "pub_date": "2025-06-01T09:05:03.25+03:00",
    "extra": [1, 2],
    "platforms": {
      "windows-x86_64": {"url": "https://h/win.exe", "signature": "d2lu"},
      "linux-x86_64": {"url": "https://h/linux", "signature": "bGludXg=", "other": true}
    }})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(version_text(r->version), "1.0.17");
  EXPECT_EQ(r->notes, "Fixes");
  ASSERT_TRUE(r->pub_date);
  // The text is not a copy of the input: the hour loses its leading zero (09 becomes 9), the
  // fraction stays .25, and the offset gains seconds (+03:00 becomes +03:00:00).
  EXPECT_EQ(pub_date_text(*r->pub_date), "2025-06-01 9:05:03.25 +03:00:00");
  EXPECT_EQ(r->url, "https://h/linux");
  EXPECT_EQ(r->signature, "bGludXg=");
}

TEST(Feed, DocumentTable) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;  // part of the error; nullptr: read
  };
  // The first two rows show that url and signature may sit at the top level without `platforms`,
  // and that `name` can stand in for `version`. Null notes and dates count as absent, but a date
  // that is present must parse.
  const Case cases[] = {
      {"single platform", R"({"version":"1.0.17","url":"u","signature":"s"})", nullptr},
      {"name in place of version", R"({"name":"v1.0.17","url":"u","signature":"s"})", nullptr},
      {"null notes and date", R"({"version":"1.0.17","notes":null,"pub_date":null,"url":"u","signature":"s"})",
       nullptr},
      {"no version", R"({"url":"u","signature":"s"})", "the `version` field was not set"},
      {"bad version", R"({"version":"1.0","url":"u","signature":"s"})", "invalid version \"1.0\""},
      {"version not a string", R"({"version":17,"url":"u","signature":"s"})", "is not a string"},
      {"no url", R"({"version":"1.0.17","signature":"s"})", "the `url` field was not set on the updater response"},
      {"no signature", R"({"version":"1.0.17","url":"u"})",
       "the `signature` field was not set on the updater response"},
      {"bad date", R"({"version":"1.0.17","pub_date":"yesterday","url":"u","signature":"s"})",
       "invalid RFC 3339 date-time \"yesterday\""},
      {"other platforms only", R"({"version":"1.0.17","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the platform `linux-x86_64` was not found"},
      {"platform without signature", R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"u"}}})",
       "the `signature` field was not set"},
      {"platforms not an object", R"({"version":"1.0.17","platforms":[]})", "not an object"},
      {"not an object", R"(["1.0.17"])", "not a JSON object"},
      {"not JSON", "<html>", "not JSON"},
  };
  for (const auto& c : cases) {
    auto r = parse_feed(c.body);
    if (!c.error) {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      // The text is searched anywhere in the error, so wording around it may change without
      // breaking the row.
      EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    }
  }
}

}  // namespace
}  // namespace bm::updater
