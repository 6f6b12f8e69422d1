#include "minecraft/download.hpp"

#include "common/io/files.hpp"
#include "common/io/hash.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {
constexpr const char* kHashReadFailed = "Read error {}: {}";
}  // namespace

Result<std::string> sha256_file(const fs::path& path) {
  auto r = hash::sha256_file_hex(path);
  if (!r) return fail(fmt(kHashReadFailed, files::path_text(path), r.error()));
  return r;
}

bool present_file_matches(const fs::path& path, std::string_view expected_sha256) {
  auto digest = sha256_file(path);
  return digest.has_value() && *digest == expected_sha256;
}

}  // namespace bm::minecraft
