#include "auth/server_status.hpp"

#include "auth/api_call.hpp"
#include "common/net/http.hpp"
#include "common/net/launcher_api.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

constexpr const char* kUnreachable = "Сервер статуса недоступен: {}";
constexpr const char* kUnreadable = "Ошибка разбора статуса: {}";

// The body whatever the status; a failure before the head is "unreachable",
// one while reading the body (an oversized one included) is "unreadable".
Result<std::string> fetch_body(const std::string& url, const StatusOptions& options) {
  http::ClientOptions client_options;
  client_options.total_timeout = launcher_api::kStatus.timeout;
  auto client = http::Client::create(client_options);
  if (!client) return fail(http_client_error(client.error()));
  http::Request request;
  request.method = std::string(launcher_api::kStatus.method);
  request.url = url;
  request.max_body = options.max_body;
  auto response = client->send(request);
  if (!response) {
    const ErrorKind kind = response.error().kind;
    if (kind == ErrorKind::body_cut || kind == ErrorKind::body_too_large)
      return fail(fmt(kUnreadable, response.error()));
    return fail(fmt(kUnreachable, response.error()));
  }
  return to_valid_utf8(response->body);
}

}  // namespace

PingTarget status_ping_target(const json::Json& status, std::string_view default_host) {
  PingTarget target{std::string(default_host), kDefaultGamePort};
  if (auto host = status.find("host"); host != status.end() && host->is_string()) target.host = host->get<std::string>();
  if (auto port = status.find("port"); port != status.end()) {
    if (port->is_number_unsigned()) {
      // Masking keeps the low 16 bits instead of refusing a large number: 91101 is 65536 + 25565
      // and gives port 25565.
      target.port = static_cast<uint16_t>(port->get<uint64_t>() & 0xFFFF);
    } else if (port->is_number_integer() && port->get<int64_t>() >= 0) {
      target.port = static_cast<uint16_t>(port->get<int64_t>() & 0xFFFF);
    }
  }
  return target;
}

Result<json::Json> fetch_server_status(std::string_view mc_auth_url, const StatusOptions& options) {
  std::string body;
  BM_TRY_ASSIGN(body, fetch_body(launcher_api::url(mc_auth_url, launcher_api::kStatus), options));
  auto parsed = json::parse_lenient(body);
  if (!parsed) return fail(fmt(kUnreadable, parsed.error()));
  json::Json status = std::move(*parsed);
  // Anything but an object has no members to look up or erase, so it leaves before the code below.
  if (!status.is_object()) return status;

  auto online = status.find("online");
  if (online != status.end() && online->is_boolean() && online->get<bool>()) {
    const PingTarget target = status_ping_target(status, options.default_host);
    if (auto latency = ping_minecraft_server(target.host, target.port, options.ping)) {
      status["latencyMs"] = *latency;
      return status;
    }
  }
  // Reached when the server is not online or the ping failed. A latencyMs sent by the API would
  // otherwise pass for a measured one.
  status.erase("latencyMs");
  return status;
}

}  // namespace bm::auth
