#pragma once
// A release's publication date: read from RFC 3339 date-time text and written
// in the form the page shows ("2025-06-01 9:05:03.25 +03:00:00"), as given,
// without conversion to UTC or local time.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::updater {

struct PubDate {
  int year = 0, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;
  // The UTC offset; all three carry the offset's sign.
  int offset_hours = 0, offset_minutes = 0, offset_seconds = 0;
};

// "2025-06-01T09:05:03.25+03:00", "...Z"; "t", "z" and a blank for "T" too.
Result<PubDate> parse_rfc3339(std::string_view text);

std::string pub_date_text(const PubDate& d);

}  // namespace bm::updater
