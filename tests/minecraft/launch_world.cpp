#include "launch_world.hpp"

#include <sys/stat.h>

#include "common/io/hash.hpp"
#include "common/text/text.hpp"
#include "fakes/archive_builder.hpp"

namespace bm::test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

LaunchWorld::LaunchWorld() {
  mojang.set_fail_object(false);
  home = root / "home";
  game = root / "game";
  // The space in the folder name shows up any place that would split the java path.
  java = root / "fake java" / "java";
  args_file = root / "args.txt";
  fs::create_directories(home);

  add_file("mods/brindlemoor-core.jar", "core mod", "mod");
  add_file("config/brindlemoor.cfg", "setting=1\n", "config");
  web.serve("/files/authlib-injector.jar", "agent jar");
  // yggdrasilUrl differs from the one in session_json(), so a test can tell which of the two ended
  // up in the -javaagent argument.
  manifest_ = {
      {"minecraftVersion", "1.7.10"},
      {"forgeVersion", "10.13.4.1614"},
      {"yggdrasilUrl", "https://auth.example/api/yggdrasil"},
      {"filesBaseUrl", web.url("/files/")},
      {"serverHost", "mc.example"},
      {"serverPort", 25566},
      {"authlibInjector",
       {{"path", "tools/authlib-injector.jar"}, {"urlPath", "authlib-injector.jar"},
        {"sha256", hash::sha256_hex("agent jar")}, {"fallbackUrl", "https://unused.example/a.jar"}}},
      {"files", Json::array()},
  };
  publish();

  const std::string g = game.string();
  // The script deletes `release` before it exits, so a second run waits again instead of ending at
  // once. It reads exit-code last, so the code can still be set while it runs. The paths are in
  // single quotes because args_file and the game folder are pasted into shell text.
  const std::string script =
             "#!/bin/sh\n"
             "{ printf '%s\\n' \"$@\"; echo --end--; } >> '" + args_file.string() + "'\n"
             "printf 'started\\r\\n'\n"
             "printf 'warning: fake renderer\\n' >&2\n"
             "mkdir -p crash-reports\n"
             "printf -- '---- Minecraft Crash Report ----\\nDescription: Unexpected error\\n\\n"
             "java.lang.OutOfMemoryError: Java heap space\\n' > crash-reports/crash-fake-client.txt\n"
             "printf 'bye'\n"
             "while [ ! -e '" + g + "/release' ]; do sleep 0.02; done\n"
             "rm -f '" + g + "/release'\n"
             "exit $(cat '" + g + "/exit-code')\n";
  write_file(java, script);
  ::chmod(java.c_str(), 0755);
  using Kind = ArchiveItem::Kind;
  // The mode matters: the unpacked java must be executable to be started.
  adoptium.set_archive(make_tar_gz({{.name = "jdk8u999-b01-jre/", .mode = 0755, .kind = Kind::dir},
                                    {.name = "jdk8u999-b01-jre/bin/", .mode = 0755, .kind = Kind::dir},
                                    {.name = AdoptiumFake::kJavaPath, .content = script, .mode = 0755}}));
  fs::create_directories(game);
  set_exit_code(0);
}

// The hash is taken from the very content served, so the download passes its check. This does not
// publish; callers do that once their rows are complete.
void LaunchWorld::add_file(const std::string& path, const std::string& content, const std::string& category,
                           const std::optional<std::string>& optional_mod) {
  web.serve("/files/" + path, content);
  Json file = {{"path", path}, {"urlPath", path}, {"sha256", hash::sha256_hex(content)}, {"category", category}};
  if (optional_mod) file["optionalModId"] = *optional_mod;
  files_.push_back(std::move(file));
}

// The id ties the two halves together: it is the optionalModId of the file row and the id of the
// mod, whose `files` names the same path.
void LaunchWorld::add_optional_mod(const std::string& id, const std::string& name, bool default_enabled,
                                   std::vector<std::string> conflicts) {
  const std::string path = "mods/" + id + ".jar";
  add_file(path, "optional mod " + id, "optional_mod", id);
  mods_.push_back({{"id", id}, {"name", name}, {"version", "1.0"}, {"category", "Тест"}, {"description", ""},
                   {"defaultEnabled", default_enabled}, {"conflictsWith", std::move(conflicts)}, {"files", {path}}});
  publish();
}

void LaunchWorld::add_shader_pack_mod(const std::string& id, const std::string& file, const std::string& content) {
  const std::string path = "shaderpacks/" + file;
  add_file(path, content, "shaderpack", id);
  mods_.push_back({{"id", id}, {"name", id}, {"version", "1.0"}, {"category", "Шейдеры"}, {"description", ""},
                   {"defaultEnabled", false}, {"conflictsWith", Json::array()}, {"files", {path}}});
  publish();
}

// Without optional mods the key is left out altogether, so the plain world also covers a manifest
// that lacks it.
void LaunchWorld::publish() {
  manifest_["files"] = files_;
  if (!mods_.empty()) manifest_["optionalMods"] = mods_;
  web.serve("/api/launcher/manifest", manifest_.dump());
}

// The web server is not among these: a launch finds it through mcAuthUrl in settings().
Endpoints LaunchWorld::endpoints() const {
  Endpoints e = mojang.endpoints();
  e.adoptiumApiBase = adoptium.base_url();
  return e;
}

// 3000 MB lies inside the heap limits, so it reaches the game unchanged as -Xmx3000M. The blanks
// around javaOverride have to be trimmed for the script to be found.
LauncherSettings LaunchWorld::settings() const {
  LauncherSettings s;
  s.gameDir = game.string();
  s.ramMb = 3000;
  s.mcAuthUrl = web.url("//");  // trailing slashes are dropped
  s.autoConnect = true;
  s.closeOnLaunch = false;
  s.javaOverride = "  " + java.string() + " ";
  return s;
}

Json LaunchWorld::session_json() {
  return {{"allowed", true}, {"nickname", "Игрок"}, {"uuid", "0123456789abcdef0123456789abcdef"},
          {"yggdrasilAccessToken", "game-token"}, {"yggdrasilUrl", "https://session.example/ygg"}};
}

// Each "--end--" closes one list and opens the next, so the last list is either empty or a run
// still being written, and is dropped. Lines a, b, --end--, c give just {a, b}.
std::vector<std::vector<std::string>> LaunchWorld::runs() const {
  std::vector<std::vector<std::string>> out(1);
  const std::string text = read_file(args_file);  // the lines below point into it
  for (auto line : split_lines(text)) {
    if (line == "--end--") out.emplace_back();
    else out.back().emplace_back(line);
  }
  out.pop_back();
  return out;
}

void LaunchWorld::set_exit_code(int code) const { write_file(game / "exit-code", std::to_string(code) + "\n"); }

void LaunchWorld::release() const { write_file(game / "release", ""); }

}  // namespace bm::test
