#pragma once
// One thin wrapper over libcurl: blocking requests with connect and total limits,
// Range, the final status after redirects, streaming a body, a bearer header.
// TLS is verified against the CA bundle built into the binary. No automatic
// decompression. Each Client owns one connection cache; build one per call or
// one per run, as the caller's rules say.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace bm::http {

struct ClientOptions {
  // Members carry `{}` so designated initialisers stay warning-free on g++ 12.
  std::optional<std::chrono::milliseconds> connect_timeout{};  // none: libcurl's default
  std::optional<std::chrono::milliseconds> total_timeout{};    // whole request, body included
  std::optional<std::chrono::seconds> tcp_keepalive{};
  bool follow_redirects = true;
  // A transfer slower than `bytes_per_second` for a whole `period` fails (a
  // peer that stalls mid-body), long before the total limit.
  struct LowSpeed {
    long bytes_per_second = 1024;
    std::chrono::seconds period{30};
  };
  std::optional<LowSpeed> low_speed{};
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // GET, POST, PUT, DELETE
  std::string url{};
  Headers headers{};
  std::optional<std::string> body{};          // sent as is; set Content-Type in headers
  std::optional<std::string> bearer_token{};  // "Authorization: Bearer ..."; refused for non-https, non-loopback
  std::optional<uint64_t> range_from{};       // "Range: bytes=N-"
  std::optional<bool> follow_redirects{};     // overrides the client's choice for this request
  // The most body bytes accepted; past it send() fails with body_too_large_text
  // (kind body_too_large).
  // None: kDefaultMaxBody for a body read into memory, no bound for a streamed one.
  std::optional<uint64_t> max_body{};
  // Set from another thread, ends the transfer within about a second, also a
  // stalled one; send() then fails with kTransferCancelled.
  const std::atomic<bool>* cancelled{};
};

inline constexpr std::string_view kTransferCancelled = "the transfer was cancelled";

// What a body read into memory may hold unless the request says otherwise.
inline constexpr uint64_t kDefaultMaxBody = 32ull << 20;

// "error reading response body for url (U): the body is larger than N bytes"
std::string body_too_large_text(std::string_view url, uint64_t max_body);

struct Response {
  long status = 0;       // final status after redirects
  std::string url;       // final address
  Headers headers;       // of the final response; names as sent
  std::string body;      // empty when the body was streamed to a sink
  std::optional<uint64_t> content_length;  // declared length, when given
  // Absolute address of a redirect that was not followed (filled when send() returns).
  std::optional<std::string> redirect_url;

  // The first header of this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Streaming: `on_head` sees the final status and headers (after redirects)
// before any body byte. Returning false refuses the body: the transfer stops and
// send() answers that head. `on_data` gets each chunk; returning false aborts and
// send() fails (the receiver knows its own reason). A failure after the head was
// delivered (connection cut, time limit) is an error of kind body_cut starting
// "error reading response body"; one before it starts "error sending request".
struct BodySink {
  std::function<bool(const Response& head)> on_head{};
  std::function<bool(std::string_view chunk)> on_data{};
};

class Client {
 public:
  // Fails with the library's description ("HTTP client error: {}" is the
  // caller's prefix) when the client cannot be set up.
  static Result<Client> create(const ClientOptions& options = {});

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends and reads the whole body. The error is the transport's description
  // (no answer, time limit, failure while reading the body).
  Result<Response, Error> send(const Request& request);
  // Sends and streams the body to the sink; Response.body stays empty.
  Result<Response, Error> send(const Request& request, const BodySink& sink);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The standard reason phrase of a status ("Not Found"), or "" when unknown.
std::string_view reason_phrase(long status);

// How an unwanted status is worded as an error, e.g.
// "HTTP status client error (404 Not Found) for url (https://h/x)" (4xx) or
// "HTTP status server error (503 Service Unavailable) for url (...)" (5xx).
std::string status_error_text(const Response& response);

// True for an https address, or an http address whose host is loopback
// (127.0.0.0/8, [::1], localhost): where a bearer token may be sent.
bool may_carry_token(std::string_view url);

}  // namespace bm::http
