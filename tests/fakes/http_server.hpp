#pragma once
// A cpp-httplib server on 127.0.0.1 with an ephemeral port, for tests of code
// that speaks HTTP. Register routes on server() first, then start(); the
// destructor stops it and joins the listening thread.
//
//   bm::test::HttpServer s;
//   s.server().Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("hi", "text/plain"); });
//   s.start();
//   client.send({.url = s.url("/x")});
#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

namespace bm::test {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  httplib::Server& server() { return server_; }
  void start();  // binds and waits until the server accepts connections
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string url(std::string_view path = "") const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace bm::test
