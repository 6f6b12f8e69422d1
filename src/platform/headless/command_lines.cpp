/*
 * Splits a descriptor's bytes into bounded lines and turns a line into a command or a refusal. The
 * reader buffers chunks between calls, so one read may supply several lines, and it remembers when
 * it is discarding an overlong one.
 */
#include "platform/headless/command_lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/command_message.hpp"

namespace bm {

LineReader::Got LineReader::next(std::string& line) {
  for (;;) {
    size_t nl = buf_.find('\n', scanned_);
    if (nl != std::string::npos) {
      bool was_skipping = std::exchange(skipping_, false);
      // nl is the line's length, so the bound is inclusive: with a bound of 4, "abcd" passes and
      // "abcde" is too long.
      bool too_long = was_skipping || nl > max_;
      if (!too_long) line.assign(buf_, 0, nl);
      buf_.erase(0, nl + 1);
      scanned_ = 0;
      return too_long ? Got::too_long : Got::line;
    }
    // The next search starts at the new bytes, so a long line isn't rescanned after each read.
    scanned_ = buf_.size();
    if (buf_.size() > max_) {
      // Past the bound: nothing more of this line is kept.
      skipping_ = true;
      buf_.clear();
      scanned_ = 0;
    }
    // A last line without "\n" is still delivered; the call after it finds the buffer empty and
    // reports the end.
    if (eof_) {
      if (std::exchange(skipping_, false)) return Got::too_long;
      if (buf_.empty()) return Got::end;
      line = std::move(buf_);
      buf_.clear();
      scanned_ = 0;
      return Got::line;
    }
    char chunk[65536];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read error other than an interruption is treated as end of input.
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

std::variant<CommandLine, json::Ordered> read_command_line(std::string_view line) {
  auto msg = json::parse_lenient(line);
  // The failed parse alone can't tell excessive nesting from malformed text; this second look
  // picks the error to send.
  if (!msg && json::nests_deeper_than(line, json::kMaxDepth)) {
    json::Ordered reply;
    if (auto id = salvage_message_id(line)) reply["id"] = json::Ordered::parse(id->dump());
    reply["ok"] = false;
    reply["error"] = json::nesting_error_text();
    return reply;
  }
  if (!msg || !msg->is_object() || !msg->contains("cmd") || !(*msg)["cmd"].is_string())
    return json::Ordered{{"ok", false}, {"error", "expected {\"id\": ..., \"cmd\": \"...\", \"args\": {...}}"}};
  CommandLine c;
  c.id = msg->value("id", json::Json());
  c.cmd = (*msg)["cmd"].get<std::string>();
  // Absent args become an empty object, while an explicit null stays null.
  c.args = msg->contains("args") ? std::move((*msg)["args"]) : json::Json::object();
  return c;
}

json::Ordered too_long_reply() { return {{"ok", false}, {"error", message_too_long_text()}}; }

}  // namespace bm
