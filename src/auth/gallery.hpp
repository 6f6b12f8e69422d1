#pragma once
// The server's screenshot gallery: reading it without a token, and the
// authorised upload and delete of a player's screenshot.
#include <string>
#include <string_view>

#include "auth/api_call.hpp"
#include "auth/tokens.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

inline constexpr const char* kDeleteScreenshotFailed = "Не удалось удалить скриншот";

// GET "{base}/api/gallery", no token, 8 s: the body's JSON whatever the status.
Result<json::Json> fetch_gallery(std::string_view mc_auth_url);

// POST "{base}/api/launcher/screenshots" {caption, imageBase64, publishToGallery}, 30 s.
ApiReply upload_screenshot_remote(std::string_view mc_auth_url, const std::string& token,
                                  const std::string& image_base64, const std::string& caption, bool publish);

// DELETE "{base}/api/launcher/screenshots/{id}" with the id as one encoded
// path segment, 15 s; "", "." and ".." are refused without a request.
ApiReply delete_screenshot_remote(std::string_view mc_auth_url, const std::string& token, const std::string& id);

Result<json::Json> get_gallery_task(std::string_view mc_auth_url);

// The authorised calls under the retry rule; the work copy holds the token
// record as it stands afterwards.
Result<json::Json> upload_screenshot_task(WorkCopy& work, const TokenHome& home, const std::string& image_base64,
                                          const std::string& caption, bool publish);
Result<json::Json> delete_gallery_screenshot_task(WorkCopy& work, const TokenHome& home, const std::string& id);

}  // namespace bm::auth
