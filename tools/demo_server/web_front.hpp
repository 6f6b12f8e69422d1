#pragma once
// One loopback address for the launcher web API, handing each request to the
// stand-in that owns its path (the launcher reaches every route from one base).
#include <string>
#include <utility>
#include <vector>

#include "fakes/http_server.hpp"

namespace bm::demo {

class WebFront {
 public:
  // Path prefixes and the base ("http://127.0.0.1:PORT") serving them, first
  // match wins; `fallback` gets the rest.
  WebFront(std::vector<std::pair<std::string, std::string>> routes, std::string fallback);
  std::string base() const { return http_.url(); }

 private:
  std::vector<std::pair<std::string, std::string>> routes_;
  std::string fallback_;
  test::HttpServer http_;
  void forward(const httplib::Request& req, httplib::Response& res) const;
};

}  // namespace bm::demo
