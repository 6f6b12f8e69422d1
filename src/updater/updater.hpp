#pragma once
// The updater: built from the configuration's updater settings and the running
// version; asks the release feed whether it offers a newer release.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "updater/feed.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

namespace bm::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release feed addresses, tried in order
  std::string pubkey;                  // Base64 of the minisign public-key file
};

struct Updater {
  std::vector<std::string> endpoints;
  PublicKey key;
  Version current;
  std::string target{kTarget};
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds feed_timeout{30'000};
  // The new executable's `--version` must answer within this.
  std::chrono::milliseconds probe_timeout{10'000};
};

Result<Updater> make_updater(const UpdaterSettings& settings, std::string_view current_version);

// The feed answered a status outside 200..299 (404 here; see check()).
inline constexpr std::string_view kReleaseNotFound = "Could not fetch a valid release JSON from the remote";

struct CheckError {
  bool release_not_found = false;
  std::string text;
};

// A release newer than the running version, none, or an error. A feed that
// answers 204 offers nothing; one that answers 404 is "release not found";
// every other status outside 200..299 is an error of its own, so that a check
// that could not ask never passes for "no update".
using CheckOutcome = Result<std::optional<Release>, CheckError>;
CheckOutcome check(const Updater& updater);

}  // namespace bm::updater
