#include "app/memory_probe.hpp"

#include <cctype>
#include <charconv>
#include <sys/sysinfo.h>

#include "common/io/files.hpp"

namespace bm {

std::optional<uint64_t> parse_total_memory_bytes(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // One sign at most is dropped: "+512" gives 512, while "++512" and "+ 512" fail the digit check
  // below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only overflow can still fail here, since the loop above admitted nothing but digits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint64_t> meminfo_total_mb(std::string_view meminfo) {
  auto pos = meminfo.find("MemTotal:");
  if (pos == std::string_view::npos) return std::nullopt;
  std::string_view rest = meminfo.substr(pos + 9);
  auto eol = rest.find('\n');
  // Without a newline eol is npos, and substr then keeps the whole rest.
  rest = rest.substr(0, eol);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  auto kb = parse_total_memory_bytes(rest.substr(0, digits));
  if (!kb || rest.substr(digits).find("kB") == std::string_view::npos) return std::nullopt;
  // kB to MB, rounded down: 16384000 kB gives 16000.
  return *kb >> 10;
}

uint64_t detect_total_ram_mb() {
  struct sysinfo info {};
  if (::sysinfo(&info) == 0 && info.totalram > 0) {
    // totalram counts units of mem_unit bytes, and the 128-bit product cannot overflow. 4194304
    // units of 4096 bytes give 16384 MB after the shift by 20.
    unsigned __int128 bytes = static_cast<unsigned __int128>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
    return static_cast<uint64_t>(bytes >> 20);
  }
  if (auto text = files::read_all("/proc/meminfo"))
    if (auto mb = meminfo_total_mb(*text)) return *mb;
  return kFallbackRamMb;
}

uint32_t recommended_ram_mb(uint64_t n) {
  // Both upper bounds are exclusive: 23999 still gives 5120 and 24000 gives 6144, whereas 7000
  // itself already gives 4096.
  if (n > 23999) return 6144;
  if (n > 13999) return 5120;
  if (n >= 7000) return 4096;
  return 3072;
}

}  // namespace bm
