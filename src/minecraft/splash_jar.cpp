#include "minecraft/splash_jar.hpp"

#include <cstddef>
#include <system_error>

#include "common/io/files.hpp"

namespace bm::minecraft {

extern const unsigned char splash_jar_data[];
extern const std::size_t splash_jar_size;

std::string_view splash_jar_bytes() {
  // The size is passed along because jar data can contain zero bytes, which would end a plain C
  // string early.
  return {reinterpret_cast<const char*>(splash_jar_data), splash_jar_size};
}

bool splash_jar_differs(std::string_view file_bytes) { return file_bytes != splash_jar_bytes(); }

std::optional<std::filesystem::path> ensure_splash_jar(const std::filesystem::path& game_dir) {
  std::error_code ec;
  auto tools = game_dir / "tools";
  std::filesystem::create_directories(tools, ec);
  auto jar = tools / "brindlemoor-splash.jar";
  auto present = files::read_all(jar);
  if (!present || splash_jar_differs(*present)) (void)files::write_atomic(jar, splash_jar_bytes(), std::filesystem::perms(0644));
  // Only existence counts here, so an older jar that could not be replaced is still returned.
  if (!std::filesystem::exists(jar, ec)) return std::nullopt;
  return jar;
}

}  // namespace bm::minecraft
