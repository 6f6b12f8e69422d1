#include "common/net/http_head.hpp"

#include <charconv>
#include <string>

namespace bm::http {

std::string_view trim_head_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

HeadLine apply_head_line(Response& head, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    auto status_line = trim_head_space(line);
    head.headers.clear();
    head.status = 0;
    auto sp = status_line.find(' ');
    if (sp != std::string_view::npos) {
      auto code = status_line.substr(sp + 1, 3);
      long v = 0;
      std::from_chars(code.data(), code.data() + code.size(), v);
      head.status = v;
    }
    return HeadLine::status;
  }
  auto body = trim_head_space(line);
  if (body.empty()) return HeadLine::end;
  auto colon = body.find(':');
  if (colon == std::string_view::npos) return HeadLine::other;
  head.headers.emplace_back(std::string(trim_head_space(body.substr(0, colon))),
                            std::string(trim_head_space(body.substr(colon + 1))));
  return HeadLine::header;
}

std::optional<uint64_t> declared_length(const Response& head) {
  if (head.header("Transfer-Encoding")) return std::nullopt;
  auto cl = head.header("Content-Length");
  if (!cl) return std::nullopt;
  uint64_t n = 0;
  auto t = trim_head_space(*cl);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || p != t.data() + t.size() || t.empty()) return std::nullopt;
  return n;
}

}  // namespace bm::http
