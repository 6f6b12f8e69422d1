#pragma once
// The one-shot loopback listener that receives the browser's redirect after
// sign-in: 127.0.0.1, any free port, the path "/callback".
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/io/unique_fd.hpp"
#include "common/result.hpp"

namespace bm::auth {

struct ListenerLimits {
  std::chrono::milliseconds wait{std::chrono::seconds(300)};          // for the callback in all
  std::chrono::milliseconds poll{80};                                 // longest idle wait between checks
  std::chrono::milliseconds per_connection{std::chrono::seconds(5)};  // one total deadline per connection
  size_t max_request_line = 8192;
};

// Owns the listening socket; closed when it goes.
struct LoopbackListener {
  UniqueFd fd;
  uint16_t port = 0;

  // "http://127.0.0.1:{port}/callback".
  std::string redirect_uri() const;
};

// Binds 127.0.0.1:0 and reads back the port.
Result<LoopbackListener> open_loopback_listener();
// Switches to non-blocking accepts ("Failed to configure listener: {}").
Status make_nonblocking(LoopbackListener& listener);

// The parameters of a callback query that the sign-in reads; of a repeated
// name the last counts.
struct CallbackQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};
Result<CallbackQuery> parse_callback_target(std::string_view target);

// What one "/callback" request decides: the page shown and the sign-in's
// outcome (the code, or the error text that ends the sign-in).
struct CallbackDecision {
  std::string status;  // "200 OK" or "400 Bad Request"
  bool success = false;
  std::string page_text;
  Result<std::string> outcome;
};
CallbackDecision decide_callback(const CallbackQuery& query, std::string_view expected_state);

// Waits for the browser's callback and answers it with the result page.
// Stray requests get "404 Not Found"; unreadable connections are closed.
Result<std::string> wait_for_callback(LoopbackListener& listener, std::string_view expected_state,
                                      std::string_view theme, const ListenerLimits& limits);

// One HTTP/1.1 answer in one write; write failures are ignored; closes `fd`.
void write_http_response(int fd, std::string_view status, std::string_view body);

}  // namespace bm::auth
