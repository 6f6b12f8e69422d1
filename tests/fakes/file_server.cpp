#include <cstdio>
#include "fakes/file_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace bm::test {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One send may take only part of the data, so the rest is retried. MSG_NOSIGNAL turns a vanished
// client into a false return instead of a SIGPIPE that would end the process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<size_t> range_start(const RecordedRequest& req) {
  auto range = req.header("Range");
  if (!range || !range->starts_with("bytes=") || !range->ends_with('-')) return std::nullopt;
  // Cuts off the 6 characters of "bytes=" and the final dash: "bytes=40-" has 9 characters, so 2
  // remain, "40". Forms such as "bytes=0-99" or "bytes=-5" were turned down above and get the
  // whole body.
  std::string digits = range->substr(6, range->size() - 7);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
  return std::stoull(digits);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

FileServer::FileServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("FileServer: cannot listen on loopback");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FileServer::~FileServer() {
  let_go();
  stop_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  ::close(listen_fd_);
}

std::string FileServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FileServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.push_back(path);
}

void FileServer::let_go() {
  std::lock_guard lock(mutex_);
  held_.clear();
  held_changed_.notify_all();
}

void FileServer::serve(const std::string& path, std::string body) { script(path, {FileReply{.body = std::move(body)}}); }

void FileServer::script(const std::string& path, std::vector<FileReply> replies) {
  std::lock_guard lock(mutex_);
  for (auto& [p, route] : routes_)
    if (p == path) {
      // Scripting a path again starts its count over at the first reply.
      route = Route{std::move(replies), 0};
      return;
    }
  routes_.emplace_back(path, Route{std::move(replies), 0});
}

std::vector<RecordedRequest> FileServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FileServer::requests(std::string_view path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests())
    if (std::string_view(r.target).substr(0, r.target.find('?')) == path) out.push_back(r);
  return out;
}

std::optional<FileReply> FileServer::next_reply(const std::string& target) {
  std::lock_guard lock(mutex_);
  std::string path = target.substr(0, target.find('?'));
  // The full target is tried before the bare path, so a script for "/a?x=1" wins over one for
  // "/a", which still serves other queries.
  const std::string* wants[] = {&target, &path};
  for (const std::string* want : wants)
    for (auto& [p, route] : routes_)
      if (p == *want && !route.replies.empty()) {
        // With two replies, successive requests get index 0, 1, 1 and so on, as the minimum holds
        // at the last one.
        size_t i = std::min(route.served++, route.replies.size() - 1);
        return route.replies[i];
      }
  return std::nullopt;
}

void FileServer::accept_loop() {
  while (!stopping()) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The lock covers both steps, and the descriptor is listed before its thread exists, so that
    // thread finds it when it removes it.
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_connection(fd); });
  }
}

void FileServer::serve_connection(int fd) {
  // Reads more bytes into buf; false once the peer is gone or the server stops.
  auto read_more = [&](std::string& buf) {
    while (!stopping()) {
      pollfd p{fd, POLLIN, 0};
      int rc = ::poll(&p, 1, 20);
      if (rc < 0) return false;
      if (rc == 0) continue;
      char chunk[16384];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  };

  std::string buf;
  bool keep = true;
  while (keep && !stopping()) {
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(buf)) goto done;
    {
      RecordedRequest req;
      std::string_view head(buf.data(), end);
      size_t line_end = head.find("\r\n");
      std::string_view line = head.substr(0, line_end);
      size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
      req.method = std::string(line.substr(0, sp1));
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        std::string_view h = head.substr(0, line_end);
        auto colon = h.find(':');
        if (colon != std::string_view::npos)
          req.headers.emplace_back(std::string(trim(h.substr(0, colon))), std::string(trim(h.substr(colon + 1))));
      }
      buf.erase(0, end + 4);
      size_t body_len = 0;
      if (auto cl = req.header("Content-Length")) body_len = std::stoull(*cl);
      while (buf.size() < body_len)
        if (!read_more(buf)) goto done;
      req.body = buf.substr(0, body_len);
      buf.erase(0, body_len);
      {
        std::unique_lock lock(mutex_);
        requests_.push_back(req);
        const std::string path = req.target.substr(0, req.target.find('?'));
        held_changed_.wait(lock, [&] { return std::find(held_.begin(), held_.end(), path) == held_.end(); });
      }

      FileReply r = next_reply(req.target).value_or(FileReply{.status = 404, .body = "not found"});
      int status = r.status;
      std::string body = r.body;
      std::optional<std::string> content_range = r.content_range;
      if (!content_range && status == 200 && r.honour_range) {
        if (auto from = range_start(req)) {
          if (*from >= body.size()) {
            status = 416;
            content_range = "bytes */" + std::to_string(body.size());
            body.clear();
          } else {
            status = 206;
            content_range = "bytes " + std::to_string(*from) + "-" + std::to_string(body.size() - 1) + "/" +
                            std::to_string(body.size());
            body = body.substr(*from);
          }
        }
      }
      bool client_closes = req.header("Connection") && iequals(*req.header("Connection"), "close");
      keep = r.declare_length && !r.cut_after && !r.stall && !r.endless && !client_closes;
      std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
      if (r.declare_length && !r.endless) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      if (r.endless && r.chunked) out += "Transfer-Encoding: chunked\r\n";
      out += "Content-Type: application/octet-stream\r\n";
      if (content_range) out += "Content-Range: " + *content_range + "\r\n";
      if (r.location) out += "Location: " + *r.location + "\r\n";
      for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
      if (!keep) out += "Connection: close\r\n";
      out += "\r\n";
      size_t sent = r.cut_after ? std::min(*r.cut_after, body.size()) : (r.stall ? 0 : body.size());
      if (r.endless) {
        // The body and then filler, until the client hangs up; a ceiling keeps a
        // client that never stops from running the test forever.
        std::string filler(64 * 1024, 'x');
        auto frame = [&](const std::string& bytes) {
          if (!r.chunked) return bytes;
          char size[32];
          std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
          return size + bytes + "\r\n";
        };
        if (!body.empty()) out += frame(body);
        if (!send_all(fd, out)) break;
        const std::string piece = frame(filler);
        for (uint64_t sent_bytes = 0; sent_bytes < (8ull << 30) && !stopping(); sent_bytes += filler.size())
          if (!send_all(fd, piece)) break;
        break;
      }
      out.append(body, 0, sent);
      if (!send_all(fd, out)) break;
      if (r.stall) {
        // Hold the line until the client gives up or the server stops.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string ignored;
        while (std::chrono::steady_clock::now() < until && read_more(ignored)) ignored.clear();
      }
    }
  }
done:
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace bm::test
