#pragma once
// The release feed's JSON document and the release it offers for this system.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "updater/pub_date.hpp"
#include "updater/version.hpp"

namespace bm::updater {

// The `platforms` key of this build: operating system and processor.
inline constexpr std::string_view kTarget = "linux-x86_64";

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<PubDate> pub_date;
  std::string url;        // the package (the new executable)
  std::string signature;  // Base64 of its minisign signature file
};

// Reads a feed document (other keys are ignored) and picks the entry of
// `target` from `platforms`, or the top-level `url` and `signature`.
Result<Release> parse_feed(std::string_view body, std::string_view target = kTarget);

}  // namespace bm::updater
