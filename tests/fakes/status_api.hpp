#pragma once
// The launcher API's status route on a loopback port: GET
// "/api/launcher/status" answers the status, body and content type of the
// moment, and every request is counted with its Authorization header.
#include <mutex>
#include <string>

#include "fakes/http_server.hpp"

namespace bm::test {

class StatusApi {
 public:
  StatusApi();
  // The base to use as mcAuthUrl.
  std::string base() const { return http_.url(); }

  void answer(std::string body, int status = 200, std::string content_type = "application/json");

  int requests() const;
  std::string last_authorization() const;

 private:
  mutable std::mutex mutex_;
  std::string body_ = R"({"online":false})";
  std::string content_type_ = "application/json";
  int status_ = 200;
  int requests_ = 0;
  std::string authorization_;
  // Last: destroyed first, so its threads are joined before the state its routes use goes.
  HttpServer http_;
};

}  // namespace bm::test
