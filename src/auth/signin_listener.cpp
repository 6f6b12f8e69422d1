#include "auth/signin_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "auth/pkce.hpp"
#include "auth/signin_page.hpp"
#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm::auth {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever". Fractions are cut, so
// 0.4 ms left gives 0, and the cap keeps the result within an int.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Connections served side by side; more wait in the listen backlog.
constexpr size_t kMaxOpenConnections = 64;

constexpr const char* kPortFailed = "Не удалось открыть локальный порт для входа: {}";
constexpr const char* kAddressFailed = "Не удалось получить локальный адрес: {}";
constexpr const char* kConfigureFailed = "Failed to configure listener: {}";
constexpr const char* kBadTargetChar = "invalid character {} in the request target";
constexpr const char* kDenied = "Вход отклонён: {}";
constexpr const char* kNoCode = "Код авторизации отсутствует";
constexpr const char* kStateMismatch = "Несовпадение OAuth state";
constexpr const char* kTimedOut = "Время ожидания входа истекло";
constexpr const char* kWaitFailed = "Ошибка ожидания ответа браузера: {}";
constexpr const char* kBadCallbackUrl = "Некорректный callback URL: {}";
// What the browser tab shows.
constexpr const char* kPageCancelled = "Вход был отменён. Можете закрыть вкладку.";
constexpr const char* kPageNoCode = "Код авторизации не получен.";
constexpr const char* kPageSignedIn = "Вы подключили учётную запись. Можно вернуться в лаунчер";
constexpr const char* kPageBadState = "Некорректный state-параметр авторизации.";

// One accepted connection still sending its request line, with its own
// deadline, so an idle one never holds up the others.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string line;
  Connection(int f, Clock::time_point d) : fd(f), deadline(d) {}
};

enum class ReadState { more, complete, broken };

// Takes what the connection has sent: the request line is complete at its line
// feed (cut there) or at the end of the stream; too long or failed is broken.
ReadState read_some(Connection& c, const ListenerLimits& limits) {
  char buf[1024];
  while (true) {
    size_t want = std::min(sizeof(buf), limits.max_request_line - c.line.size());
    ssize_t n = ::recv(c.fd.get(), buf, want, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::more;
    if (n < 0) return ReadState::broken;
    if (n == 0) return ReadState::complete;
    c.line.append(buf, static_cast<size_t>(n));
    if (auto lf = c.line.find('\n'); lf != std::string::npos) {
      c.line.resize(lf + 1);
      return ReadState::complete;
    }
    if (c.line.size() >= limits.max_request_line) return ReadState::broken;
  }
}

// The second word of the request line, "/" when there are fewer than two.
std::string request_target(std::string_view line) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  size_t i = 0;
  int word = 0;
  // For "GET /callback?code=a HTTP/1.1" the first pass takes "GET" and the second returns
  // "/callback?code=a".
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Trailing white space leaves an empty word at the end, which must not be counted: "GET \r\n"
    // yields "/".
    if (i == start) break;
    if (++word == 2) return std::string(line.substr(start, i - start));
  }
  return "/";
}

}  // namespace

std::string LoopbackListener::redirect_uri() const { return fmt("http://127.0.0.1:{}/callback", port); }

Result<LoopbackListener> open_loopback_listener() {
  LoopbackListener l;
  l.fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!l.fd) return fail(fmt(kPortFailed, files::describe_errno(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(l.fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(l.fd.get(), 16) != 0)
    return fail(fmt(kPortFailed, files::describe_errno(errno)));
  socklen_t len = sizeof(addr);
  if (::getsockname(l.fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return fail(fmt(kAddressFailed, files::describe_errno(errno)));
  l.port = ntohs(addr.sin_port);
  return l;
}

Status make_nonblocking(LoopbackListener& listener) {
  int flags = ::fcntl(listener.fd.get(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(listener.fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    return fail(fmt(kConfigureFailed, files::describe_errno(errno)));
  return {};
}

Result<CallbackQuery> parse_callback_target(std::string_view target) {
  // Bytes are compared as unsigned, so those of 0x80 and above pass, while space, control
  // characters and 0x7f are refused.
  for (unsigned char c : target) {
    if (c < 0x21 || c == 0x7f) return fail(fmt(kBadTargetChar, static_cast<int>(c)));
  }
  CallbackQuery q;
  auto qpos = target.find('?');
  // A target without a query is not an error here; with no state in it, decide_callback answers it
  // as a mismatch.
  if (qpos == std::string_view::npos) return q;
  std::string_view query = target.substr(qpos + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // For "code=a&state=b" the first pass takes "code=a" and leaves "state=b", the second leaves
    // nothing and ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    // Decoding comes after the split, so an encoded '&' or '=' inside a value does not cut it.
    std::string name = form_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    // A repeated name overwrites the earlier value. A name without '=' counts as present with an
    // empty value.
    if (name == "code") q.code = std::move(value);
    else if (name == "state") q.state = std::move(value);
    else if (name == "error") q.error = std::move(value);
  }
  return q;
}

CallbackDecision decide_callback(const CallbackQuery& query, std::string_view expected_state) {
  if (query.error)
    return {"400 Bad Request", false, kPageCancelled, fail(fmt(kDenied, *query.error))};
  // A missing state is a mismatch even if the expected one were empty.
  bool state_ok = query.state && *query.state == expected_state;
  if (state_ok && !query.code)
    return {"400 Bad Request", false, kPageNoCode, fail(kNoCode)};
  if (state_ok)
    return {"200 OK", true, kPageSignedIn, *query.code};
  return {"400 Bad Request", false, kPageBadState, fail(kStateMismatch)};
}

void write_http_response(int fd, std::string_view status, std::string_view body) {
  const UniqueFd owned(fd);
  std::string text = fmt("HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
                         "Connection: close\r\n\r\n",
                         status, body.size());
  text.append(body);
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

Result<std::string> wait_for_callback(LoopbackListener& listener, std::string_view expected_state,
                                      std::string_view theme, const ListenerLimits& limits) {
  auto deadline = Clock::now() + limits.wait;
  std::vector<Connection> open;
  std::vector<pollfd> fds;
  while (true) {
    auto now = Clock::now();
    if (now >= deadline) return fail(kTimedOut);
    std::erase_if(open, [&](const Connection& c) { return c.deadline <= now; });  // closed without an answer

    // Wait until the listener or a connection has something, a connection's
    // deadline passes, or one poll period ends.
    int wait = std::min(remaining_ms(deadline), static_cast<int>(limits.poll.count()));
    fds.clear();
    const bool accepting = open.size() < kMaxOpenConnections;
    fds.push_back({listener.fd.get(), static_cast<short>(accepting ? POLLIN : 0), 0});
    for (const auto& c : open) {
      fds.push_back({c.fd.get(), POLLIN, 0});
      wait = std::min(wait, std::max(1, remaining_ms(c.deadline)));
    }
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) return fail(fmt(kWaitFailed, files::describe_errno(errno)));
    if (ready <= 0) continue;

    // Connections first: `open` grows only after the poll set was read.
    for (size_t i = 0; i < open.size();) {
      if (!fds[i + 1].revents) {
        ++i;
        continue;
      }
      Connection& c = open[i];
      ReadState st = read_some(c, limits);
      if (st == ReadState::more) {
        ++i;
        continue;
      }
      Connection done = std::move(c);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i + 1));
      if (st == ReadState::broken || !is_valid_utf8(done.line)) continue;  // closed without an answer
      // The answer shares the connection's deadline.
      int left = std::max(1, remaining_ms(done.deadline));
      timeval send_limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
      (void)::setsockopt(done.fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof(send_limit));
      std::string target = request_target(done.line);
      if (!target.starts_with("/callback")) {
        write_http_response(done.fd.release(), "404 Not Found", "Not found");
        continue;
      }
      auto query = parse_callback_target(target);
      if (!query) return fail(fmt(kBadCallbackUrl, query.error()));
      CallbackDecision d = decide_callback(*query, expected_state);
      write_http_response(done.fd.release(), d.status,
                          render_callback_page(d.success ? PageOutcome::Success : PageOutcome::Failure, d.page_text, theme));
      return std::move(d.outcome);
    }

    if (accepting && (fds[0].revents & POLLIN)) {
      while (open.size() < kMaxOpenConnections) {
        int fd = ::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          int err = errno;
          if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) break;
          return fail(fmt(kWaitFailed, files::describe_errno(err)));
        }
        open.emplace_back(fd, Clock::now() + limits.per_connection);
      }
    }
  }
}

}  // namespace bm::auth
