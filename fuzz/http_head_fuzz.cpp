// An answer's head as the HTTP library hands it over, one line at a time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/net/http_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  bm::http::Response head;
  uint64_t bytes = 0;
  while (!rest.empty() && bytes <= bm::http::kMaxHeadBytes) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
    rest.remove_prefix(line.size());
    bytes += line.size();
    if (bm::http::apply_head_line(head, line) == bm::http::HeadLine::end) {
      (void)bm::http::declared_length(head);
      (void)head.header("Location");
    }
  }
  (void)bm::http::declared_length(head);
  return 0;
}
