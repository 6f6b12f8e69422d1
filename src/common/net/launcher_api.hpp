#pragma once
// The server's launcher web API, as the launcher calls it: one row per
// endpoint with its method, path, whether the bearer token goes with it and
// the time limit of the call. The base is the `mcAuthUrl` setting with every
// trailing "/" removed.
#include <chrono>
#include <string>
#include <string_view>

#include "common/text/text.hpp"

namespace bm::launcher_api {

struct Endpoint {
  std::string_view method;
  std::string_view path;  // appended to the base; some take a suffix (id, query)
  bool bearer;
  std::chrono::seconds timeout;
};

using std::chrono::seconds;
// The manifest's limit belongs to each caller (15 s to 600 s); see manifest.hpp.
inline constexpr Endpoint kManifest{"GET", "/api/launcher/manifest", false, seconds(15)};
inline constexpr Endpoint kFiles{"GET", "/files/", false, seconds(120)};  // + relative path
inline constexpr Endpoint kSession{"POST", "/api/launcher/session", true, seconds(12)};
inline constexpr Endpoint kNickname{"POST", "/api/launcher/nickname", true, seconds(12)};
inline constexpr Endpoint kSkinUpload{"POST", "/api/launcher/skin", true, seconds(15)};
inline constexpr Endpoint kSkinReset{"DELETE", "/api/launcher/skin", true, seconds(12)};
inline constexpr Endpoint kSkinImport{"POST", "/api/launcher/skin/import", true, seconds(18)};
inline constexpr Endpoint kCloudBackupGet{"GET", "/api/launcher/cloud-backup", true, seconds(15)};  // "?meta=1": metadata
inline constexpr Endpoint kCloudBackupPut{"PUT", "/api/launcher/cloud-backup", true, seconds(20)};
inline constexpr Endpoint kScreenshotUpload{"POST", "/api/launcher/screenshots", true, seconds(30)};
inline constexpr Endpoint kScreenshotDelete{"DELETE", "/api/launcher/screenshots/", true, seconds(15)};  // + id
inline constexpr Endpoint kCabinetLink{"POST", "/api/launcher/cabinet-link", true, seconds(10)};  // body "{}"
inline constexpr Endpoint kGallery{"GET", "/api/gallery", false, seconds(8)};
inline constexpr Endpoint kStatus{"GET", "/api/launcher/status", false, seconds(6)};
// Where the browser goes when no personal cabinet link is available.
inline constexpr std::string_view kCabinetPage = "/cabinet";

// `mcAuthUrl` without any trailing "/" ("https://h//" gives "https://h").
inline std::string base(std::string_view mc_auth_url) { return std::string(trim_trailing(mc_auth_url, '/')); }

// base + path (+ suffix), e.g. url(mcAuthUrl, kManifest).
inline std::string url(std::string_view mc_auth_url, const Endpoint& e, std::string_view suffix = "") {
  return base(mc_auth_url) + std::string(e.path) + std::string(suffix);
}

}  // namespace bm::launcher_api
