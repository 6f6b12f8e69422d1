#include "common/io/file_uri.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& path) {
  std::error_code ec;
  fs::path full = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) full = path;
  std::string text = files::path_text(full.lexically_normal());
  return "file://" + percent_encode(text, "/");
}

}  // namespace bm
