#include "common/io/game_folder.hpp"

#include "common/io/files.hpp"

namespace bm {

Result<std::filesystem::path> usable_game_folder(std::string_view game_dir) {
  if (game_dir.empty()) return fail(kNoGameFolder);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(game_dir), ec);
  if (ec) return fail("Не удалось создать папку игры: " + files::describe_errno(ec.value()));
  return absolute;
}

}  // namespace bm
