#include "auth/skin_calls.hpp"

#include <functional>

#include "common/net/launcher_api.hpp"

namespace bm::auth {

namespace {

constexpr const char* kUploadError = "Ошибка загрузки скина: {}";
constexpr const char* kUploadFailed = "Не удалось загрузить скин";
constexpr const char* kResetError = "Ошибка сброса скина: {}";
constexpr const char* kResetFailed = "Не удалось сбросить скин";
constexpr const char* kImportError = "Ошибка импорта скина: {}";
constexpr const char* kImportFailed = "Не удалось импортировать скин";

ApiCall skin_call(const launcher_api::Endpoint& e, std::optional<json::Json> body, const char* no_answer,
                  const char* fixed_refusal, ReplyStyle style) {
  return ApiCall{std::string(e.method), std::string(e.path), std::move(body), e.timeout, no_answer, fixed_refusal, style};
}

// The retry rule over one call; the reply's status is dropped here.
Result<json::Json> authorised(WorkCopy& work, const TokenHome& home,
                              const std::function<ApiReply(const std::string& base, const std::string& token)>& call) {
  const std::string base = work.settings.mcAuthUrl;
  auto reply = with_token_retry(
      work, home, [&](const std::string& token) -> Result<ApiReply> { return call(base, token); },
      [](const ApiReply& r) { return r.unauthorized(); });
  if (!reply) return fail(reply.error());
  if (reply->form != ApiReply::Form::Answer) return fail(reply->error);
  return std::move(reply->value);
}

}  // namespace

ApiReply upload_skin_remote(std::string_view mc_auth_url, const std::string& token, const std::string& png_base64,
                            const std::string& model) {
  json::Json body = json::Json::object();
  if (!png_base64.empty()) body["pngBase64"] = png_base64;
  body["model"] = model;
  return call_api(mc_auth_url, token,
                  skin_call(launcher_api::kSkinUpload, std::move(body), kUploadError, kUploadFailed, ReplyStyle::A));
}

ApiReply reset_skin_remote(std::string_view mc_auth_url, const std::string& token) {
  return call_api(mc_auth_url, token,
                  skin_call(launcher_api::kSkinReset, std::nullopt, kResetError, kResetFailed,
                            ReplyStyle::A));
}

ApiReply import_skin_remote(std::string_view mc_auth_url, const std::string& token, const std::string& username) {
  return call_api(mc_auth_url, token,
                  skin_call(launcher_api::kSkinImport, json::Json{{"username", username}}, kImportError,
                            kImportFailed, ReplyStyle::B));
}

Result<json::Json> upload_skin_task(WorkCopy& work, const TokenHome& home, const std::string& png_base64,
                                    const std::string& model) {
  return authorised(work, home, [&](const std::string& base, const std::string& token) {
    return upload_skin_remote(base, token, png_base64, model);
  });
}

Result<json::Json> delete_skin_task(WorkCopy& work, const TokenHome& home) {
  return authorised(work, home, [](const std::string& base, const std::string& token) {
    return reset_skin_remote(base, token);
  });
}

Result<json::Json> import_skin_by_username_task(WorkCopy& work, const TokenHome& home, const std::string& username) {
  return authorised(work, home, [&](const std::string& base, const std::string& token) {
    return import_skin_remote(base, token, username);
  });
}

}  // namespace bm::auth
