/*
 * Pins down how release versions and publication dates are read, written back and, for versions,
 * ordered. Each table feeds text to parse_version or parse_rfc3339; accepted values go on to
 * version_text, compare_versions or pub_date_text, and malformed ones must be refused. The written
 * form may differ from the input, so the tables hold both.
 */
#include <gtest/gtest.h>

#include "updater/pub_date.hpp"
#include "updater/version.hpp"

using namespace bm::updater;

// A leading v is dropped, while pre-release and build parts are kept as given. The largest number
// accepted is 18446744073709551615, the top of an unsigned 64-bit integer; one more is refused in
// the next test.
TEST(Version, ParsesAndWritesBack) {
  struct Case {
    const char* in;
    const char* text;
  };
  for (auto c : std::initializer_list<Case>{
           {"1.0.16", "1.0.16"},
           {"v1.0.17", "1.0.17"},
           {"0.0.0", "0.0.0"},
           {"1.2.3-rc.1", "1.2.3-rc.1"},
           {"1.2.3-alpha-1.0a", "1.2.3-alpha-1.0a"},
           {"1.2.3+build.5", "1.2.3+build.5"},
           {"1.2.3-beta.2+exp.sha.5114f85", "1.2.3-beta.2+exp.sha.5114f85"},
           {"18446744073709551615.0.0", "18446744073709551615.0.0"},
       }) {
    auto v = parse_version(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error();
    EXPECT_EQ(version_text(*v), c.text);
  }
}

TEST(Version, RefusesMalformedText) {
  for (auto bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-rc..1", "1.2.3-01",
                   "1.2.3+", "1.2.3+a_b", "1.2.3 ", " 1.2.3", "V1.2.3", "18446744073709551616.0.0", "-1.2.3"}) {
    auto v = parse_version(bad);
    EXPECT_FALSE(v) << bad;
    // EXPECT_FALSE lets the loop go on after a failure, so the error is read only when there is
    // one.
    if (!v) {
      EXPECT_NE(v.error().find("invalid version"), std::string::npos);
    }
  }
}

TEST(Version, OrdersBySemanticVersionPrecedence) {
  // Each is lower than the next.
  const char* ascending[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.9",            "1.0.10",        "1.0.16",           "1.0.17-rc.1",
                             "1.0.17",           "1.1.0",         "2.0.0",            "10.0.0"};
  // Comparing neighbours both ways also checks that swapping the arguments flips the sign. The
  // list covers numeric parts compared as numbers (beta.2 before beta.11, 1.0.9 before 1.0.10),
  // numbers before words (alpha.1 before alpha.beta) and a pre-release before its release.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_version(ascending[i]), b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in the order.
  EXPECT_EQ(compare_versions(*parse_version("1.0.16+linux"), *parse_version("1.0.16")), 0);
  EXPECT_EQ(compare_versions(*parse_version("v1.0.16"), *parse_version("1.0.16")), 0);
}

// The hour loses its leading zero and the offset gains seconds. Trailing zeros of the fraction go,
// but one digit stays: .500 becomes .5 and no fraction becomes .0. Digits past the ninth are
// dropped, and -00:30 keeps its minus sign although its hour is zero.
TEST(PubDate, WrittenAsGivenWithTrimmedFraction) {
  struct Case {
    const char* in;
    const char* text;
  };
  for (auto c : std::initializer_list<Case>{
           {"2025-06-01T09:05:03.25+03:00", "2025-06-01 9:05:03.25 +03:00:00"},
           {"2025-12-31T23:00:00Z", "2025-12-31 23:00:00.0 +00:00:00"},
           {"2025-12-31t23:00:00z", "2025-12-31 23:00:00.0 +00:00:00"},
           {"2025-03-10 00:00:00-05:30", "2025-03-10 0:00:00.0 -05:30:00"},
           {"2025-03-10T10:00:00-00:30", "2025-03-10 10:00:00.0 -00:30:00"},
           {"2025-03-10T10:00:00.000000001Z", "2025-03-10 10:00:00.000000001 +00:00:00"},
           {"2025-03-10T10:00:00.1234567891Z", "2025-03-10 10:00:00.123456789 +00:00:00"},
           {"2025-03-10T10:00:00.500+00:00", "2025-03-10 10:00:00.5 +00:00:00"},
           {"0099-01-01T01:02:03Z", "0099-01-01 1:02:03.0 +00:00:00"},
           {"2024-02-29T12:00:00+14:00", "2024-02-29 12:00:00.0 +14:00:00"},
       }) {
    auto d = parse_rfc3339(c.in);
    ASSERT_TRUE(d) << c.in << ": " << d.error();
    EXPECT_EQ(pub_date_text(*d), c.text) << c.in;
  }
}

// Days are checked against the month and year, so 29 February is refused for 2025 but accepted for
// 2024 above. Hour 24, minute 60, second 60 and a missing offset are refused too.
TEST(PubDate, RefusesWhatIsNotRfc3339) {
  for (auto bad : {"", "2025-06-01", "2025-06-01T09:05:03", "2025-6-01T09:05:03Z", "2025-06-01T9:05:03Z",
                   "2025-13-01T00:00:00Z", "2025-02-29T00:00:00Z", "2025-04-31T00:00:00Z", "2025-06-01T24:00:00Z",
                   "2025-06-01T23:60:00Z", "2025-06-01T23:00:60Z", "2025-06-01T23:00:00.Z", "2025-06-01T23:00:00+3:00",
                   "2025-06-01T23:00:00+24:00", "2025-06-01T23:00:00Z ", "2025-06-01X23:00:00Z",
                   "Sun, 01 Jun 2025 09:05:03 GMT"}) {
    auto d = parse_rfc3339(bad);
    EXPECT_FALSE(d) << bad;
  }
}
