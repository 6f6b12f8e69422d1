// The strict and the lenient JSON reader, and what is done with what they give.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/command_message.hpp"
#include "common/json/json_strict.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto v = bm::json::parse_strict(text)) {
    auto resolved = bm::json::last_key_wins(*v);
    (void)bm::json::dump_compact(resolved);
    (void)bm::json::describe(resolved);
  }
  if (auto v = bm::json::parse_lenient(text)) (void)bm::json::dump_compact(*v);
  (void)bm::salvage_message_id(text);
  return 0;
}
