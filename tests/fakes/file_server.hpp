#pragma once
// FileServer: a loopback HTTP/1.1 server for download tests, on raw sockets so
// that every fault a transfer can meet is staged exactly. It listens on
// 127.0.0.1 with an ephemeral port from construction until destruction.
//
// Each path has a script of replies: the k-th request of that path gets reply
// k, and the last reply repeats. A path without a script answers 404. A reply
// can:
//   - answer any status with any body and extra headers;
//   - honour a "Range: bytes=N-" request (206 with Content-Range from N, or 416
//     when N is past the end) or ignore it (200 with the whole body);
//   - send a chosen Content-Range instead (for servers that answer the wrong
//     range);
//   - leave out Content-Length (the body then ends when the connection closes);
//   - cut the body after N bytes (connection closed, the declared length stays);
//   - stall after N bytes: hold the connection open until the client gives up
//     or the server is destroyed;
//   - redirect: give a 3xx status and `location`;
//   - never end: after the body, filler bytes until the client goes (without
//     Content-Length, or as chunks with `chunked`), a hostile peer's endless body.
// Every request is recorded (method, target, headers, body) in arrival order.
// Connections are kept alive unless a reply ends them (cut, stall, no length).
//
//   bm::test::FileServer fs;
//   fs.serve("/a.jar", "bytes");                                  // a plain file
//   fs.script("/b.jar", {{.status = 503}, {.body = "ok"}});       // 503, then the file
//   fs.script("/c.jar", {{.body = data, .cut_after = 40}, {.body = data}});
//   download(fs.url("/b.jar"));  fs.requests("/b.jar")[1].header("Range");
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace bm::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FileReply {
  int status = 200;
  std::string body{};
  bool honour_range = true;                    // only for status 200
  bool declare_length = true;                  // false: no Content-Length, close after the body
  std::optional<size_t> cut_after{};           // send this many body bytes, then close
  bool stall = false;                          // after cut_after bytes (default 0), hold the line
  std::optional<std::string> content_range{};  // sent as is; disables range handling
  std::optional<std::string> location{};       // Location header, for a 3xx status
  bool endless = false;                        // filler after the body until the client goes
  bool chunked = false;                        // with endless: "Transfer-Encoding: chunked"
  HeaderList headers{};
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  HeaderList headers;
  std::string body;
  // The first header of this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

class FileServer {
 public:
  FileServer();
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string url(std::string_view path = "") const;

  // A plain file: 200 with the body, Range honoured.
  void serve(const std::string& path, std::string body);
  void script(const std::string& path, std::vector<FileReply> replies);
  // Requests for `path` (without query) wait before their answer until
  // let_go() or the server stops.
  void hold(const std::string& path);
  void let_go();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view path) const;  // target without query equals path
  size_t count(std::string_view path) const { return requests(path).size(); }

 private:
  struct Route {
    std::vector<FileReply> replies;
    size_t served = 0;
  };
  void accept_loop();
  void serve_connection(int fd);
  std::optional<FileReply> next_reply(const std::string& target);
  bool stopping() const { return stop_.load(); }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable held_changed_;
  std::vector<std::string> held_;
  std::vector<std::pair<std::string, Route>> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace bm::test
