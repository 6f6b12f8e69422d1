#include "auth/session_calls.hpp"

#include "auth/api_call.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kNicknameFailed = "Не удалось установить никнейм";
constexpr const char* kUnreachable = "Не удалось связаться с сервером авторизации ({}): {}";
constexpr const char* kBadAnswer = "Некорректный ответ сервера авторизации ({}): {}";
constexpr const char* kNicknameSaveFailed = "Ошибка сохранения ника: {}";
constexpr const char* kServerAnswerError = "Ошибка ответа сервера: {}";

}  // namespace

std::string nickname_failed_text() { return kNicknameFailed; }

Result<SessionOutcome> fetch_mc_session(std::string_view mc_auth_url, const std::string& token) {
  std::string base = api_base(mc_auth_url);
  WebRequest request;
  request.method = "POST";
  request.url = base + std::string(launcher_api::kSession.path);
  request.bearer_token = token;
  request.limit = launcher_api::kSession.timeout;
  auto answer = send_web_request(request, [&](const std::string& cause) {
    return fmt(kUnreachable, base, cause);
  });
  if (!answer) return fail(answer.error());
  auto record = parse_mc_session_response(answer->body);
  // The body is tried before the status is looked at, so a 403 whose body reads as a record is an
  // outcome with status 403, not an error.
  if (record) return SessionOutcome{answer->status, std::move(*record)};
  // A 401 with a body that is no record must still be an outcome, or the retry predicate would not
  // see it. The text is the body's error member when one can be read, else kSessionExpired.
  if (answer->status == 401) {
    SessionOutcome expired{401, {}};
    auto value = json::parse_lenient(answer->body);
    expired.record.error = value ? error_member(*value).value_or(kSessionExpired) : kSessionExpired;
    return expired;
  }
  return fail(fmt(kBadAnswer, answer->status, record.error()));
}

Result<NicknameOutcome> set_nickname_remote(std::string_view mc_auth_url, const std::string& token,
                                            const std::string& nickname) {
  WebRequest request;
  request.method = "POST";
  request.url = launcher_api::url(mc_auth_url, launcher_api::kNickname);
  request.bearer_token = token;
  request.json = json_body({{"nickname", nickname}});
  request.limit = launcher_api::kNickname.timeout;
  auto answer = send_web_request(request, [](const std::string& cause) { return fmt(kNicknameSaveFailed, cause); });
  if (!answer) return fail(answer.error());
  NicknameOutcome out;
  out.status = answer->status;
  // Checked before the body is parsed, so an unreadable 401 body cannot turn into a failure that
  // hides the status from the retry predicate.
  if (answer->status == 401) {
    out.refusal = kSessionExpired;
    return out;
  }
  auto record = parse_mc_session_response(answer->body);
  if (!record) return fail(fmt(kServerAnswerError, record.error()));
  if (answer->status >= 200 && answer->status <= 299) {
    out.record = std::move(*record);
  } else {
    // The record of a refused request is dropped; only its error text survives, or the general
    // nickname text when it has none.
    out.refusal = record->error.value_or(nickname_failed_text());
  }
  return out;
}

Result<SessionOutcome> fetch_session_task(std::string_view mc_auth_url, const std::string& token) {
  return fetch_mc_session(mc_auth_url, token);
}

Result<SessionOutcome> fetch_mc_session_with_retry(WorkCopy& work, const TokenHome& home) {
  // A copy of the address, so the lambda does not read from the work copy that with_token_retry is
  // handed as well.
  const std::string url = work.settings.mcAuthUrl;
  return with_token_retry(
      work, home, [&](const std::string& token) { return fetch_mc_session(url, token); },
      [](const SessionOutcome& o) { return o.status == 401; });
}

Result<McSessionResponse> set_mc_nickname_task(WorkCopy& work, const TokenHome& home, const std::string& nickname) {
  const std::string url = work.settings.mcAuthUrl;
  auto outcome = with_token_retry(
      work, home, [&](const std::string& token) { return set_nickname_remote(url, token, nickname); },
      [](const NicknameOutcome& o) { return o.status == 401; });
  if (!outcome) return fail(outcome.error());
  // set_nickname_remote fills the record for a 2xx only; on its other successful returns the
  // refusal text is set, so one of the two is there to answer with.
  if (outcome->record) return std::move(*outcome->record);
  return fail(outcome->refusal);
}

}  // namespace bm::auth
