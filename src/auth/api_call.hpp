#pragma once
// How every call to the launcher web API is made: the base without trailing
// "/", a fresh client per call with its own limit, the bearer header, JSON
// bodies with sorted keys, the body read as lossy UTF-8, and the reply styles
// that turn an answer into a result or an error text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/tokens.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm::auth {

inline constexpr const char* kSessionExpired = "Сессия Brindlemoor истекла";
inline constexpr const char* kBadServerAnswer = "Некорректный ответ сервера";

// mcAuthUrl with every trailing "/" removed.
std::string api_base(std::string_view mc_auth_url);

// "HTTP client error: {}".
std::string http_client_error(const std::string& cause);

// A compact JSON object with its keys in ascending byte order.
std::string json_body(const json::Json& object);

// One request of a call; a fresh client is built for it.
struct WebRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> bearer_token;
  std::optional<std::string> json;  // sent with "Content-Type: application/json"
  std::chrono::milliseconds limit{15000};
  // A longer answer is no answer; none: kDefaultAnswerBytes.
  std::optional<size_t> max_body;
};

// The web API answers small JSON documents.
inline constexpr size_t kDefaultAnswerBytes = 4u << 20;

struct RawAnswer {
  uint16_t status = 0;
  std::string body;  // UTF-8, invalid sequences replaced
};

// Sends the request. A client that cannot be built fails with
// "HTTP client error: {}"; no answer, or a body that could not be read whole,
// fails with the transport's description worded as below.
using ErrorText = std::function<std::string(const std::string& cause)>;
// `unreadable`, when given, words a failure after the answer's head (the body
// cut short, timed out or too long); otherwise `no_answer` words every failure.
Result<RawAnswer> send_web_request(const WebRequest& request, const ErrorText& no_answer,
                                   const ErrorText& unreadable = nullptr);

// The outcome of one authorised call.
struct ApiReply {
  enum class Form { Transport, Refusal, Answer };
  Form form = Form::Transport;
  uint16_t status = 0;     // Refusal, Answer
  std::string error;       // Transport, Refusal
  json::Json value;        // Answer

  bool unauthorized() const { return form == Form::Refusal && status == 401; }
};

// A: a body that is not JSON is a transport failure "Ошибка ответа: {}".
// B: it stands for {"error": "Некорректный ответ сервера"}.
enum class ReplyStyle { A, B };

struct ApiCall {
  std::string method;
  std::string path;                 // appended to the API base
  std::optional<json::Json> body;   // an object, written by json_body
  std::chrono::milliseconds limit;
  std::string no_answer_pattern;    // "...: {}" with the transport's description
  std::string fixed_refusal;        // refusal text when the answer names none
  ReplyStyle style = ReplyStyle::A;
  std::optional<size_t> max_body{};  // see WebRequest
};

// One authorised call of the family: 401 is a refusal with the expiry text,
// 2xx an answer, any other status a refusal with the answer's "error" string
// or the fixed text.
ApiReply call_api(std::string_view mc_auth_url, const std::string& token, const ApiCall& call);

// The member "error" of an object when it is a string.
std::optional<std::string> error_member(const json::Json& v);

// An answer's value; a refusal or a transport failure gives its text.
Result<json::Json> reply_value(Result<ApiReply> reply);

// One authorised call, `call(token)` answering an ApiReply, with its single
// retry after a 401.
template <class Call>
Result<json::Json> authorised_call(WorkCopy& work, const TokenHome& home, Call&& call) {
  return reply_value(with_token_retry(
      work, home, [&](const std::string& token) -> Result<ApiReply> { return call(token); },
      [](const ApiReply& r) { return r.unauthorized(); }));
}

}  // namespace bm::auth
