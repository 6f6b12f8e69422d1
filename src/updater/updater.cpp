#include "updater/updater.hpp"

#include "common/net/http.hpp"

namespace bm::updater {

namespace {

constexpr size_t kMaxFeedBytes = 1 << 20;

// The feed's answer with its body (kept only for a 2xx status, at most 1 MiB).
Result<http::Response> fetch(http::Client& client, const std::string& url) {
  std::string body;
  bool too_large = false;
  http::BodySink sink;
  sink.on_head = [](const http::Response& head) { return head.status >= 200 && head.status < 300; };
  sink.on_data = [&](std::string_view chunk) {
    // The size is tested before appending, so body stays within the limit; exactly 1 MiB still
    // passes.
    if (body.size() + chunk.size() > kMaxFeedBytes) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto r = client.send({.url = url, .headers = {{"Accept", "application/json"}}}, sink);
  // The flag set by the sink puts the size limit's own text in place of the client's error.
  if (!r) return fail(too_large ? "the updater response is larger than 1 MiB" : r.error());
  r->body = std::move(body);
  return r;
}

}  // namespace

Result<Updater> make_updater(const UpdaterSettings& settings, std::string_view current_version) {
  Updater u;
  for (const auto& e : settings.endpoints)
    if (!e.empty()) u.endpoints.push_back(e);
  if (u.endpoints.empty()) return fail("the updater has no endpoints set");
  for (const auto& e : u.endpoints)
    if (!e.starts_with("https://") && !e.starts_with("http://"))
      return fail("the updater endpoint \"" + e.substr(0, 64) + "\" is not an http or https address");
  BM_TRY_ASSIGN(u.key, decode_public_key(settings.pubkey));
  auto current = parse_version(current_version);
  if (!current) return fail("the running version: " + current.error());
  u.current = std::move(*current);
  return u;
}

CheckOutcome check(const Updater& updater) {
  auto client = http::Client::create({.connect_timeout = updater.connect_timeout, .total_timeout = updater.feed_timeout});
  if (!client) return std::unexpected(CheckError{false, "HTTP client error: " + client.error()});
  std::optional<CheckError> last_error;
  for (const auto& url : updater.endpoints) {
    auto answer = fetch(*client, url);
    if (!answer) {
      last_error = CheckError{false, answer.error()};
      continue;
    }
    if (answer->status == 204) return std::optional<Release>();
    if (answer->status == 404) continue;
    if (answer->status < 200 || answer->status >= 300) {
      last_error = CheckError{false, http::status_error_text(*answer)};
      continue;
    }
    auto offer = parse_offer(answer->body, updater.current, updater.target);
    if (!offer) {
      last_error = CheckError{false, offer.error()};
      continue;
    }
    return std::move(*offer);
  }
  if (last_error) return std::unexpected(std::move(*last_error));
  return std::unexpected(CheckError{true, std::string(kReleaseNotFound)});
}

}  // namespace bm::updater
