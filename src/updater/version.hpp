#pragma once
// Semantic versions (semver.org 2.0): parsed from text, ordered by precedence
// (build metadata takes no part) and written back as text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace bm::updater {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers, in order
  std::string build;             // build metadata, without "+"
};

// "1.2.3", "1.2.3-rc.1", "1.2.3+build.5". A leading "v" is accepted, as release
// tags are often written so.
Result<Version> parse_version(std::string_view text);

// "1.2.3[-pre][+build]".
std::string version_text(const Version& v);

// <0, 0, >0 by semantic-version precedence.
int compare_versions(const Version& a, const Version& b);

}  // namespace bm::updater
