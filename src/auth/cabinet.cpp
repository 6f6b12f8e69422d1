#include "auth/cabinet.hpp"

#include "common/net/launcher_api.hpp"
#include "common/net/web_link.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kOpenError = "Ошибка открытия кабинета: {}";
constexpr const char* kOpenFailed = "Не удалось открыть кабинет";

}  // namespace

std::string cabinet_page(std::string_view mc_auth_url) {
  return api_base(mc_auth_url) + std::string(launcher_api::kCabinetPage);
}

ApiReply fetch_cabinet_link(std::string_view mc_auth_url, const std::string& token) {
  const auto& e = launcher_api::kCabinetLink;
  ApiCall call;
  call.method = std::string(e.method);
  call.path = std::string(e.path);
  call.body = json::Json::object();  // written as "{}"
  call.limit = e.timeout;
  call.no_answer_pattern = kOpenError;
  call.fixed_refusal = kOpenFailed;
  ApiReply reply = call_api(mc_auth_url, token, call);
  if (reply.form == ApiReply::Form::Answer) {
    auto url = reply.value.is_object() ? reply.value.find("url") : reply.value.end();
    // For a non-object value the first test stops the chain, so url is never dereferenced.
    const bool text = reply.value.is_object() && url != reply.value.end() && url->is_string();
    reply.value = text ? url->get<std::string>() : cabinet_page(mc_auth_url);
  }
  return reply;
}

Result<std::string> open_player_cabinet_task(WorkCopy& work, const TokenHome& home) {
  const std::string mc_auth_url = work.settings.mcAuthUrl;
  json::Json link;
  BM_TRY_ASSIGN(link, authorised_call(work, home, [&](const std::string& token) {
    return fetch_cabinet_link(mc_auth_url, token);
  }));
  // Cannot meet another JSON type: fetch_cabinet_link makes each answer's value a string, and
  // authorised_call passes on nothing but answers.
  return link.get<std::string>();
}

std::string cabinet_target(const Result<std::string>& link, std::string fallback) {
  // An empty or malformed link may arrive here, because the fetch keeps "url" unchanged.
  if (link && is_openable_link(*link)) return *link;
  return fallback;
}

Status open_cabinet_target(const std::string& target, const UriOpener& open) {
  if (!is_openable_link(target)) return fail(fmt(kCabinetOpenFailed, kInvalidLink));
  auto opened = open(target);
  if (!opened) return fail(fmt(kCabinetOpenFailed, opened.error()));
  return {};
}

}  // namespace bm::auth
