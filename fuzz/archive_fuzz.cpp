// Listing and reading the entries of a ZIP given as bytes (jars, natives).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/io/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto zip = bm::archive::Zip::open_memory(std::string(reinterpret_cast<const char*>(data), size));
  if (!zip) return 0;
  for (size_t i = 0; i < zip->size() && i < 64; ++i) {
    (void)bm::archive::is_safe_entry_name(zip->entry(i).name);
    (void)zip->read(i, 1u << 20);
  }
  return 0;
}
