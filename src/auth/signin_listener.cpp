#include "auth/signin_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "auth/pkce.hpp"
#include "auth/signin_page.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace bm::auth {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

struct Connection {
  int fd;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The request line up to and including its line feed (or the end of the
// stream), within one total deadline and a length cap; empty on failure.
std::optional<std::string> read_request_line(int fd, Clock::time_point deadline, const ListenerLimits& limits) {
  std::string line;
  char buf[1024];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;  // time limit or error
    size_t want = std::min(sizeof(buf), limits.max_request_line - line.size());
    ssize_t n = ::recv(fd, buf, want, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return line;
    line.append(buf, static_cast<size_t>(n));
    if (auto lf = line.find('\n'); lf != std::string::npos) {
      line.resize(lf + 1);
      return line;
    }
    if (line.size() >= limits.max_request_line) return std::nullopt;
  }
}

// The second word of the request line, "/" when there are fewer than two.
std::string request_target(std::string_view line) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  size_t i = 0;
  int word = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i == start) break;
    if (++word == 2) return std::string(line.substr(start, i - start));
  }
  return "/";
}

}  // namespace

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd(std::exchange(other.fd, -1)), port(other.port) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    port = other.port;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() {
  if (fd >= 0) ::close(fd);
}

std::string LoopbackListener::redirect_uri() const { return fmt("http://127.0.0.1:{}/callback", port); }

Result<LoopbackListener> open_loopback_listener() {
  LoopbackListener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) return fail(fmt("Не удалось открыть локальный порт для входа: {}", files::describe_errno(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(l.fd, 16) != 0)
    return fail(fmt("Не удалось открыть локальный порт для входа: {}", files::describe_errno(errno)));
  socklen_t len = sizeof(addr);
  if (::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return fail(fmt("Не удалось получить локальный адрес: {}", files::describe_errno(errno)));
  l.port = ntohs(addr.sin_port);
  return l;
}

Status make_nonblocking(LoopbackListener& listener) {
  int flags = ::fcntl(listener.fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return fail(fmt("Failed to configure listener: {}", files::describe_errno(errno)));
  return {};
}

Result<CallbackQuery> parse_callback_target(std::string_view target) {
  for (unsigned char c : target) {
    if (c < 0x21 || c == 0x7f) return fail(fmt("invalid character {} in the request target", static_cast<int>(c)));
  }
  CallbackQuery q;
  auto qpos = target.find('?');
  if (qpos == std::string_view::npos) return q;
  std::string_view query = target.substr(qpos + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string name = form_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (name == "code") q.code = std::move(value);
    else if (name == "state") q.state = std::move(value);
    else if (name == "error") q.error = std::move(value);
  }
  return q;
}

CallbackDecision decide_callback(const CallbackQuery& query, std::string_view expected_state) {
  if (query.error)
    return {"400 Bad Request", false, "Вход был отменён. Можете закрыть вкладку.", fail(fmt("Вход отклонён: {}", *query.error))};
  bool state_ok = query.state && *query.state == expected_state;
  if (state_ok && !query.code)
    return {"400 Bad Request", false, "Код авторизации не получен.", fail("Код авторизации отсутствует")};
  if (state_ok)
    return {"200 OK", true, "Вы подключили учётную запись. Можно вернуться в лаунчер", *query.code};
  return {"400 Bad Request", false, "Некорректный state-параметр авторизации.", fail("Несовпадение OAuth state")};
}

void write_http_response(int fd, std::string_view status, std::string_view body) {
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
  ::close(fd);
}

Result<std::string> wait_for_callback(LoopbackListener& listener, std::string_view expected_state,
                                      std::string_view theme, const ListenerLimits& limits) {
  auto deadline = Clock::now() + limits.wait;
  while (true) {
    if (Clock::now() >= deadline) return fail("Время ожидания входа истекло");
    int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) {
        // Nothing waiting: sleep until a connection comes, at most one poll period.
        pollfd p{listener.fd, POLLIN, 0};
        int wait = std::min(remaining_ms(deadline), static_cast<int>(limits.poll.count()));
        (void)::poll(&p, 1, wait);
        continue;
      }
      return fail(fmt("Ошибка ожидания ответа браузера: {}", files::describe_errno(err)));
    }
    Connection conn{fd};
    // One deadline for the whole connection: reading the line and the answer.
    auto conn_deadline = Clock::now() + limits.per_connection;
    auto line = read_request_line(fd, conn_deadline, limits);
    if (!line || !is_valid_utf8(*line)) continue;  // closed without an answer
    int left = std::max(1, remaining_ms(conn_deadline));
    timeval send_limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof(send_limit));
    std::string target = request_target(*line);
    if (!target.starts_with("/callback")) {
      write_http_response(conn.release(), "404 Not Found", "Not found");
      continue;
    }
    auto query = parse_callback_target(target);
    if (!query) return fail(fmt("Некорректный callback URL: {}", query.error()));
    CallbackDecision d = decide_callback(*query, expected_state);
    write_http_response(conn.release(), d.status,
                        render_callback_page(d.success ? PageOutcome::Success : PageOutcome::Failure, d.page_text, theme));
    return std::move(d.outcome);
  }
}

}  // namespace bm::auth
