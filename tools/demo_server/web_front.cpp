/*
 * Relays each HTTP request to the first backend whose prefix matches its path, or to the fallback,
 * and copies the answer back. Each request gets its own client, and the routes stay unchanged
 * after construction.
 */
#include "web_front.hpp"

namespace bm::demo {

WebFront::WebFront(std::vector<std::pair<std::string, std::string>> routes, std::string fallback)
    : routes_(std::move(routes)), fallback_(std::move(fallback)) {
  auto& s = http_.server();
  // The handler captures `this`, so the object must stay at its address while the server runs.
  auto h = [this](const httplib::Request& req, httplib::Response& res) { forward(req, res); };
  s.Get(".*", h);
  s.Post(".*", h);
  s.Put(".*", h);
  s.Delete(".*", h);
  s.Options(".*", h);
  s.set_payload_max_length(64u << 20);
  http_.start();
}

void WebFront::forward(const httplib::Request& req, httplib::Response& res) const {
  std::string target = fallback_;
  for (const auto& [prefix, base] : routes_) {
    // This is a plain text match, so a longer prefix must be listed before a shorter one that it
    // begins with.
    if (req.path.starts_with(prefix)) {
      target = base;
      break;
    }
  }
  httplib::Client client(target);
  client.set_read_timeout(60);
  httplib::Request out;
  out.method = req.method;
  // `target` still carries the query string, which `path` has lost.
  out.path = req.target;
  for (const auto& [name, value] : req.headers) {
    if (name == "Host" || name == "Content-Length" || name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) continue;
    out.headers.emplace(name, value);
  }
  out.body = req.body;
  auto got = client.send(out);
  if (!got) {
    res.status = 502;
    return;
  }
  res.status = got->status;
  for (const auto& [name, value] : got->headers) {
    // The body is already read in full, so the backend's framing and connection headers no longer
    // apply.
    if (name == "Content-Length" || name == "Transfer-Encoding" || name == "Connection" || name == "Keep-Alive") continue;
    res.headers.emplace(name, value);
  }
  res.body = std::move(got->body);
}

}  // namespace bm::demo
