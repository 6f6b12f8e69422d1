#pragma once
// The download's progress as the page sees it: one record per received piece.
#include <cstdint>
#include <functional>
#include <optional>

#include "common/json/json_strict.hpp"

namespace bm::updater {

struct DownloadProgress {
  uint64_t downloaded = 0;
  std::optional<uint64_t> total;  // the announced length, if any
  uint8_t percent = 0;
};

// Counts one piece of n bytes: saturating sums and products, rounded down,
// at most 100, and 0 when no length (or a length of 0) was announced.
DownloadProgress count_piece(uint64_t& counter, uint64_t n, std::optional<uint64_t> total);

// {"downloaded", "total", "percent"} in this order; `total` null when absent.
json::Ordered progress_json(const DownloadProgress& p);

using ProgressSink = std::function<void(const DownloadProgress&)>;

}  // namespace bm::updater
