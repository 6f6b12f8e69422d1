#pragma once
// The release feed's JSON document and the release it offers for this system.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "updater/pub_date.hpp"
#include "updater/version.hpp"

namespace bm::updater {

// The `platforms` key of this build: operating system and the processor the
// build was compiled for, so a build never installs another processor's package.
#if defined(__x86_64__)
inline constexpr std::string_view kTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kTarget = "linux-aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kTarget = "linux-i686";
#elif defined(__arm__)
inline constexpr std::string_view kTarget = "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::string_view kTarget = "linux-riscv64";
#else
#error "no release platform key for this processor"
#endif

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

// The same for a check against the running version: none when the feed's
// version is not newer, and only a newer release needs its platform entry.
Result<std::optional<Release>> parse_offer(std::string_view body, const Version& running,
                                           std::string_view target = kTarget);

}  // namespace bm::updater
