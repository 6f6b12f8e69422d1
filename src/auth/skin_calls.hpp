#pragma once
// The skin calls of the launcher web API and the blocking task bodies of the
// skin commands. The core never looks at the picture: it passes the page's
// data on and the service's JSON answer back.
#include <string>
#include <string_view>

#include "auth/api_call.hpp"
#include "auth/tokens.hpp"
#include "common/result.hpp"

namespace bm::auth {

// POST "{base}/api/launcher/skin" with {"model", "pngBase64"}; an empty
// picture sends the model alone. 15 s, reply style A.
ApiReply upload_skin_remote(std::string_view mc_auth_url, const std::string& token, const std::string& png_base64,
                            const std::string& model);

// DELETE "{base}/api/launcher/skin", no body. 12 s, reply style A.
ApiReply reset_skin_remote(std::string_view mc_auth_url, const std::string& token);

// POST "{base}/api/launcher/skin/import" with {"username"}. 18 s, reply style B.
ApiReply import_skin_remote(std::string_view mc_auth_url, const std::string& token, const std::string& username);

// The task bodies: a valid token, the call, one renewal and one more call
// after a 401; the service's JSON or one error text. The work copy holds the
// token record as it stands afterwards.
Result<json::Json> upload_skin_task(WorkCopy& work, const TokenHome& home, const std::string& png_base64,
                                    const std::string& model);
Result<json::Json> delete_skin_task(WorkCopy& work, const TokenHome& home);
Result<json::Json> import_skin_by_username_task(WorkCopy& work, const TokenHome& home, const std::string& username);

}  // namespace bm::auth
