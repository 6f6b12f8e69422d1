#pragma once
// The headless host's input: JSON command lines read with a bound on each
// line, and what one line asks for or the reply that refuses it.
#include <string>
#include <string_view>
#include <variant>

#include "common/json_strict.hpp"

namespace bm {

// Lines of a descriptor (the "\n" removed), each at most `max_bytes`; a longer
// one is read past to its end, never kept, and reported as too long.
class LineReader {
 public:
  LineReader(int fd, size_t max_bytes) : fd_(fd), max_(max_bytes) {}
  enum class Got { line, too_long, end };
  Got next(std::string& line);

 private:
  int fd_;
  size_t max_;
  std::string buf_;
  size_t scanned_ = 0;  // bytes of buf_ known to hold no "\n"
  bool skipping_ = false;
  bool eof_ = false;
};

struct CommandLine {
  json::Json id;  // null when the line gives none
  std::string cmd;
  json::Json args;
};

// {"id": ..., "cmd": "...", "args": ...}, or the reply refusing the line: the
// expected form, or the nesting error with the id when it can still be read.
std::variant<CommandLine, json::Ordered> read_command_line(std::string_view line);

// The reply refusing a line longer than the bound.
json::Ordered too_long_reply();

}  // namespace bm
