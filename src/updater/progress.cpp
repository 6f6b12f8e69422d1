/*
 * Keeps the running byte count of a download, which the caller owns, and turns each count into a
 * record and its JSON.
 */
#include "updater/progress.hpp"

#include <algorithm>
#include <limits>

namespace bm::updater {

DownloadProgress count_piece(uint64_t& counter, uint64_t n, std::optional<uint64_t> total) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Comparing with the room left avoids a sum that wraps.
  counter = n > kMax - counter ? kMax : counter + n;
  uint8_t percent = 0;
  if (total && *total != 0) {
    uint64_t scaled = counter > kMax / 100 ? kMax : counter * 100;
    // 75 of 200 bytes give 7500 / 200 = 37.
    percent = static_cast<uint8_t>(std::min<uint64_t>(scaled / *total, 100));
  }
  return {counter, total, percent};
}

json::Ordered progress_json(const DownloadProgress& p) {
  json::Ordered out;
  out["downloaded"] = p.downloaded;
  out["total"] = json::or_null(p.total);
  out["percent"] = p.percent;
  return out;
}

}  // namespace bm::updater
