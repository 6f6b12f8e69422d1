#include "auth/api_call.hpp"

#include "common/net/http.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kAnswerError = "Ошибка ответа: {}";

}  // namespace

std::string api_base(std::string_view mc_auth_url) { return launcher_api::base(mc_auth_url); }

std::string http_client_error(const std::string& cause) { return fmt("HTTP client error: {}", cause); }

std::string json_body(const json::Json& object) { return json::dump_compact(object); }

Result<RawAnswer> send_web_request(const WebRequest& request, const ErrorText& no_answer,
                                   const ErrorText& unreadable) {
  http::ClientOptions options;
  options.total_timeout = request.limit;
  auto client = http::Client::create(options);
  if (!client) return fail(http_client_error(client.error()));
  http::Request req;
  req.method = request.method;
  req.url = request.url;
  req.bearer_token = request.bearer_token;
  if (request.json) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = *request.json;
  }
  // A body cut short counts as no answer: an empty success would hide it.
  const size_t cap = request.max_body.value_or(kDefaultAnswerBytes);
  std::string body;
  bool too_long = false, head_seen = false;
  http::BodySink sink;
  sink.on_head = [&](const http::Response&) {
    head_seen = true;
    return true;
  };
  sink.on_data = [&](std::string_view chunk) {
    if (body.size() + chunk.size() > cap) {
      too_long = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto response = client->send(req, sink);
  if (!response) {
    std::string cause = too_long ? fmt("the answer is longer than {} bytes", cap) : response.error().text;
    return fail(head_seen && unreadable ? unreadable(cause) : no_answer(cause));
  }
  return RawAnswer{static_cast<uint16_t>(response->status), to_valid_utf8(body)};
}

std::optional<std::string> error_member(const json::Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("error");
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An error can sit in two places: in the Result when no reply was produced, or in the reply's own
// text when its form is not Answer.
Result<json::Json> reply_value(Result<ApiReply> reply) {
  if (!reply) return fail(std::move(reply.error()));
  if (reply->form != ApiReply::Form::Answer) return fail(std::move(reply->error));
  return std::move(reply->value);
}

ApiReply call_api(std::string_view mc_auth_url, const std::string& token, const ApiCall& call) {
  // The form starts as Transport, so the early return for a missing answer only has to fill in the
  // text.
  ApiReply reply;
  WebRequest request;
  request.method = call.method;
  request.url = api_base(mc_auth_url) + call.path;
  request.bearer_token = token;
  if (call.body) request.json = json_body(*call.body);
  request.limit = call.limit;
  request.max_body = call.max_body;
  auto answer = send_web_request(request, [&](const std::string& cause) { return fmt(call.no_answer_pattern, cause); });
  if (!answer) {
    reply.error = answer.error();
    return reply;
  }
  reply.status = answer->status;
  // Checked before parsing, so a 401 counts as an expired session whatever its body holds;
  // unauthorized() and the retry in authorised_call depend on this form and status.
  if (answer->status == 401) {
    reply.form = ApiReply::Form::Refusal;
    reply.error = kSessionExpired;
    return reply;
  }
  auto value = json::parse_lenient(answer->body);
  if (!value) {
    if (call.style == ReplyStyle::A) {
      // A transport failure carries no status, so the one stored above is cleared.
      reply.status = 0;
      reply.error = fmt(kAnswerError, value.error());
      return reply;
    }
    // Under style B the status still decides: a 502 with an HTML body becomes a refusal with this
    // text, while a 200 with such a body becomes an answer holding this object.
    value = json::Json{{"error", kBadServerAnswer}};
  }
  if (answer->status >= 200 && answer->status <= 299) {
    reply.form = ApiReply::Form::Answer;
    reply.value = std::move(*value);
    return reply;
  }
  reply.form = ApiReply::Form::Refusal;
  reply.error = error_member(*value).value_or(call.fixed_refusal);
  return reply;
}

}  // namespace bm::auth
