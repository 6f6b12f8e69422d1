/*
 * Checks confined_path, which joins a relative path to a base folder or refuses it with an error
 * quoting the path as given. Both slash styles and percent-encoded dots are covered.
 */
#include <gtest/gtest.h>

#include "minecraft/game_paths.hpp"

using namespace bm::minecraft;

TEST(GamePaths, RefusesPathsLeadingOutOfTheFolder) {
  // "%252e" decodes to "%2e" and then to ".", so double encoding is refused too. "mods/.." only
  // leads back to the folder itself, and that is also refused.
  const char* hostile[] = {
      "",            "/etc/passwd",      "\\windows\\system32", "\\\\server\\share\\x", "C:\\x.jar",
      "c:x.jar",     "..",               "../x",                "mods/../../x",         "mods\\..\\..\\x",
      "mods/..",     "%2e%2e/x",         "%2E%2e\\x",           "mods/%2e%2e%2f..%2fx", "mods%2f..%2f..%2fx",
      "%252e%252e/x", "mods/x%00.jar",   ".",                   "./",
  };
  for (const char* rel : hostile) {
    auto r = confined_path("/game", rel);
    ASSERT_FALSE(r.has_value()) << rel;
    EXPECT_EQ(r.error(), std::string("Путь «") + rel + "» ведёт за пределы папки игры");
  }
  // The explicit length of 8 keeps the NUL; a plain literal would end at "mods/a".
  std::string with_nul("mods/a\0b", 8);
  EXPECT_FALSE(confined_path("/game", with_nul).has_value());
}

TEST(GamePaths, JoinsHarmlessPathsInsideTheFolder) {
  // Backslashes become slashes, but "%20" stays as written.
  struct Case {
    const char* rel;
    const char* want;
  } cases[] = {
      {"mods/a.jar", "/game/mods/a.jar"},
      {"./mods//a.jar", "/game/mods/a.jar"},
      {"config\\forge.cfg", "/game/config/forge.cfg"},
      {"mods/..a.jar", "/game/mods/..a.jar"},
      {"mods/a%20b.jar", "/game/mods/a%20b.jar"},
      {"versions/1.7.10/1.7.10.json", "/game/versions/1.7.10/1.7.10.json"},
      {"mods/x:y.jar", "/game/mods/x:y.jar"},
  };
  for (const auto& c : cases) {
    auto r = confined_path("/game", c.rel);
    ASSERT_TRUE(r.has_value()) << c.rel << ": " << r.error();
    EXPECT_EQ(r->string(), c.want) << c.rel;
  }
}
