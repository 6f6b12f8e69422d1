/*
 * Serves one settable answer from a loopback HTTP server and records what was asked. A mutex
 * guards both, because the route handler runs on the server's threads while the test calls the
 * other methods.
 */
#include "fakes/status_api.hpp"

namespace bm::test {

StatusApi::StatusApi() {
  http_.server().Get("/api/launcher/status", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(mutex_);
    ++requests_;
    authorization_ = req.get_header_value("Authorization");
    res.status = status_;
    res.set_content(body_, content_type_);
  });
  // Started only after the route is registered.
  http_.start();
}

void StatusApi::answer(std::string body, int status, std::string content_type) {
  std::lock_guard l(mutex_);
  body_ = std::move(body);
  status_ = status;
  content_type_ = std::move(content_type);
}

int StatusApi::requests() const {
  std::lock_guard l(mutex_);
  return requests_;
}

std::string StatusApi::last_authorization() const {
  std::lock_guard l(mutex_);
  return authorization_;
}

}  // namespace bm::test
