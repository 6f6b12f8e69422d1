#pragma once
// The headless host's input: JSON command lines read with a bound on each
// line, and what one line asks for or the reply that refuses it.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/command_message.hpp"
#include "common/json/json_strict.hpp"

namespace bm {

// Lines of a descriptor (the "\n" removed), each at most `max_bytes`; a longer
// one is read past to its end, never kept, and reported as too long.
class LineReader {
 public:
  LineReader(int fd, size_t max_bytes) : fd_(fd), max_(max_bytes) {}
  enum class Got { line, too_long, end };
  Got next(std::string& line);
  // After too_long: the line's id, when the scan of its bytes found one.
  const std::optional<json::Json>& too_long_id() const { return too_long_id_; }

 private:
  int fd_;
  size_t max_;
  std::string buf_;
  size_t scanned_ = 0;  // bytes of buf_ known to hold no "\n"
  bool skipping_ = false;
  bool eof_ = false;
  MessageIdScan scan_;  // of the line being read past
  std::optional<json::Json> too_long_id_;

  void skip(std::string_view bytes);
};

struct CommandLine {
  json::Json id;  // null when the line gives none
  std::string cmd;
  json::Json args;
};

// {"host": "close_window"}: the player closed the simulated window.
struct CloseWindow {};

// {"id": ..., "cmd": "...", "args": ...}, the window's close, or the reply
// refusing the line: the expected form, or the nesting error, with the id
// whenever it can still be read.
std::variant<CommandLine, json::Ordered, CloseWindow> read_command_line(std::string_view line);

// The reply refusing a line longer than the bound, with its id when found.
json::Ordered too_long_reply(const std::optional<json::Json>& id = std::nullopt);

}  // namespace bm
