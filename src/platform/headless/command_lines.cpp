#include "platform/headless/command_lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/command_message.hpp"

namespace bm {

void LineReader::skip(std::string_view bytes) {
  if (!skipping_) scan_ = MessageIdScan();
  skipping_ = true;
  scan_.feed(bytes);
}

LineReader::Got LineReader::next(std::string& line) {
  for (;;) {
    size_t nl = buf_.find('\n', scanned_);
    if (nl != std::string::npos) {
      bool too_long = skipping_ || nl > max_;
      if (too_long) {
        skip(std::string_view(buf_).substr(0, nl));
        too_long_id_ = scan_.id();
        skipping_ = false;
      } else {
        line.assign(buf_, 0, nl);
      }
      buf_.erase(0, nl + 1);
      scanned_ = 0;
      return too_long ? Got::too_long : Got::line;
    }
    scanned_ = buf_.size();
    if (buf_.size() > max_) {
      // Past the bound: nothing more of this line is kept, only its id looked for.
      skip(buf_);
      buf_.clear();
      scanned_ = 0;
    }
    if (eof_) {
      if (skipping_) {
        too_long_id_ = scan_.id();
        skipping_ = false;
        return Got::too_long;
      }
      if (buf_.empty()) return Got::end;
      line = std::move(buf_);
      buf_.clear();
      scanned_ = 0;
      return Got::line;
    }
    char chunk[65536];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

namespace {

json::Ordered refusal(const std::optional<json::Json>& id, const std::string& error) {
  json::Ordered reply;
  if (id) reply["id"] = json::Ordered::parse(id->dump());
  reply["ok"] = false;
  reply["error"] = error;
  return reply;
}

constexpr const char* kExpectedForm = "expected {\"id\": ..., \"cmd\": \"...\", \"args\": {...}}";

}  // namespace

std::variant<CommandLine, json::Ordered, CloseWindow> read_command_line(std::string_view line) {
  auto msg = read_command_message(line, kExpectedForm);
  if (!msg) return refusal(msg.error().id, msg.error().error);
  if (!msg->is_object()) return refusal(std::nullopt, kExpectedForm);
  if (auto host = msg->find("host"); host != msg->end() && *host == "close_window" && !msg->contains("cmd"))
    return CloseWindow{};
  auto id = msg->find("id");
  std::optional<json::Json> given = id != msg->end() ? std::optional<json::Json>(*id) : std::nullopt;
  if (!msg->contains("cmd") || !(*msg)["cmd"].is_string()) return refusal(given, kExpectedForm);
  CommandLine c;
  c.id = given.value_or(json::Json());
  c.cmd = (*msg)["cmd"].get<std::string>();
  c.args = msg->contains("args") ? std::move((*msg)["args"]) : json::Json::object();
  return c;
}

json::Ordered too_long_reply(const std::optional<json::Json>& id) { return refusal(id, message_too_long_text()); }

}  // namespace bm
