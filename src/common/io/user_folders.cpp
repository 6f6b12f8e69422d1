#include "common/io/user_folders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace bm::folders {

namespace {
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return std::nullopt;  // relative XDG values are ignored
  return std::filesystem::path(v);
}
}  // namespace

std::optional<std::filesystem::path> profile() {
  if (auto home = absolute_env("HOME")) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return std::filesystem::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_data() {
  if (auto x = absolute_env("XDG_CONFIG_HOME")) return x;
  if (auto home = profile()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> local_data() {
  if (auto x = absolute_env("XDG_DATA_HOME")) return x;
  if (auto home = profile()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace bm::folders
