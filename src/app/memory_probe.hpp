#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace bm {

inline constexpr uint64_t kFallbackRamMb = 16384;

// Total physical memory in MB; 16384 when it cannot be determined. Bounded:
// it reads kernel counters and never waits on another process.
uint64_t detect_total_ram_mb();

// Parses the probe's text (bytes of total memory): optional "+", digits, white
// space around; anything else gives no value.
std::optional<uint64_t> parse_total_memory_bytes(std::string_view text);
// The MB value of a /proc/meminfo text ("MemTotal: N kB").
std::optional<uint64_t> meminfo_total_mb(std::string_view meminfo);

uint32_t recommended_ram_mb(uint64_t system_ram_mb);

}  // namespace bm
