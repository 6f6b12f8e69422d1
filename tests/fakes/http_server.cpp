#include "fakes/http_server.hpp"

#include <chrono>
#include <stdexcept>

namespace bm::test {

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
  server_.set_tcp_nodelay(true);  // no delayed-ACK stall between head and body
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HttpServer: cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // The socket already queues connections; wait for the loop so stop() works.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

std::string HttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace bm::test
