#include "auth/gallery.hpp"

#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kGalleryUnavailable = "Галерея недоступна: {}";
constexpr const char* kGalleryUnreadable = "Ошибка разбора галереи: {}";
constexpr const char* kUploadError = "Ошибка загрузки скриншота: {}";
constexpr const char* kUploadFailed = "Не удалось загрузить скриншот";
constexpr const char* kDeleteError = "Ошибка удаления скриншота: {}";

// Joins the method and timeout of the endpoint table with the parts that vary by call. The path is
// passed separately because a delete appends the id to it. no_answer still holds its {}
// placeholder here, while fixed is a finished sentence.
ApiCall endpoint_call(const launcher_api::Endpoint& e, std::string path, std::optional<json::Json> body,
                      std::string no_answer, std::string fixed) {
  return ApiCall{std::string(e.method), std::move(path), std::move(body), e.timeout, std::move(no_answer),
                 std::move(fixed), ReplyStyle::B};
}

// Only the Answer form carries a value; a reply of another form becomes a failure with the reply's
// own error text.
Result<json::Json> reply_value(ApiReply reply) {
  if (reply.form == ApiReply::Form::Answer) return std::move(reply.value);
  return fail(std::move(reply.error));
}

// `call` may run again with another token, so it must not use up what it captures; the tasks below
// therefore capture by reference and pass the picture and caption as const.
template <class Call>
Result<json::Json> authorised(WorkCopy& work, const TokenHome& home, Call&& call) {
  auto reply = with_token_retry(
      work, home, [&](const std::string& token) -> Result<ApiReply> { return call(token); },
      [](const ApiReply& r) { return r.unauthorized(); });
  // Two layers can fail: the token handling itself, reported here, and the request, whose error
  // sits inside the reply and is unpacked by reply_value.
  if (!reply) return fail(reply.error());
  return reply_value(std::move(*reply));
}

}  // namespace

Result<json::Json> fetch_gallery(std::string_view mc_auth_url) {
  WebRequest request;
  request.url = launcher_api::url(mc_auth_url, launcher_api::kGallery);
  request.limit = launcher_api::kGallery.timeout;
  auto answer = send_web_request(
      request, [](const std::string& cause) { return fmt(kGalleryUnavailable, cause); },
      [](const std::string& cause) { return fmt(kGalleryUnreadable, cause); });
  if (!answer) return fail(answer.error());
  auto value = json::parse_lenient(answer->body);
  if (!value) return fail(fmt(kGalleryUnreadable, value.error()));
  return std::move(*value);
}

ApiReply upload_screenshot_remote(std::string_view mc_auth_url, const std::string& token,
                                  const std::string& image_base64, const std::string& caption, bool publish) {
  json::Json body{{"imageBase64", image_base64}, {"caption", caption}, {"publishToGallery", publish}};
  return call_api(mc_auth_url, token,
                  endpoint_call(launcher_api::kScreenshotUpload, std::string(launcher_api::kScreenshotUpload.path),
                                std::move(body), kUploadError, kUploadFailed));
}

ApiReply delete_screenshot_remote(std::string_view mc_auth_url, const std::string& token, const std::string& id) {
  // Percent-encoding leaves dots as they are, so these ids would form dot segments that URL
  // handling may collapse into a different path. An empty id would address the bare prefix instead
  // of one screenshot.
  if (id.empty() || id == "." || id == "..") {
    ApiReply refused;
    refused.error = kDeleteScreenshotFailed;
    return refused;
  }
  // Encoding keeps the id inside one segment: "a/b" becomes "a%2Fb" and adds no path level.
  std::string path = std::string(launcher_api::kScreenshotDelete.path) + percent_encode(id);
  return call_api(mc_auth_url, token,
                  endpoint_call(launcher_api::kScreenshotDelete, std::move(path), std::nullopt,
                                kDeleteError, kDeleteScreenshotFailed));
}

Result<json::Json> get_gallery_task(std::string_view mc_auth_url) { return fetch_gallery(mc_auth_url); }

Result<json::Json> upload_screenshot_task(WorkCopy& work, const TokenHome& home, const std::string& image_base64,
                                          const std::string& caption, bool publish) {
  // Copied up front because `work` is handed on as mutable; repeated attempts then go to the same
  // address.
  const std::string url = work.settings.mcAuthUrl;
  return authorised(work, home, [&](const std::string& token) {
    return upload_screenshot_remote(url, token, image_base64, caption, publish);
  });
}

Result<json::Json> delete_gallery_screenshot_task(WorkCopy& work, const TokenHome& home, const std::string& id) {
  const std::string url = work.settings.mcAuthUrl;
  return authorised(work, home,
                    [&](const std::string& token) { return delete_screenshot_remote(url, token, id); });
}

}  // namespace bm::auth
