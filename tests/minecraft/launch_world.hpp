#pragma once
// A world for launching the game on loopback: the Mojang fake, a web API that
// serves the modpack manifest and its files, a game folder and a fake `java`
// script. The script appends its arguments to args.txt (one a line, then
// "--end--"), prints lines on both streams (CRLF, a last line without a line
// end), writes a fresh crash report, then waits for the file `release` in the
// game folder and exits with the code in `exit-code`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/adoptium_fake.hpp"
#include "fakes/file_server.hpp"
#include "fakes/mojang_fake.hpp"
#include "state/settings.hpp"
#include "test_support.hpp"

namespace bm::test {

struct LaunchWorld {
  TempDir root;
  MojangFake mojang;
  FileServer web;
  AdoptiumFake adoptium;  // serves the same script as the portable runtime's bin/java
  std::filesystem::path home, game, java, args_file;

  LaunchWorld();

  Endpoints endpoints() const;
  LauncherSettings settings() const;     // closeOnLaunch off, autoConnect on, javaOverride the script
  static nlohmann::json session_json();  // nickname, uuid, token; no server fields

  // Arguments of each run of the script so far.
  std::vector<std::vector<std::string>> runs() const;
  void set_exit_code(int code) const;
  void release() const;  // lets the running script end

  // An optional mod with its one file "mods/<id>.jar"; the manifest is served again.
  void add_optional_mod(const std::string& id, const std::string& name, bool default_enabled,
                        std::vector<std::string> conflicts = {});
  // An optional mod whose one file is a shader pack, "shaderpacks/<file>".
  void add_shader_pack_mod(const std::string& id, const std::string& file, const std::string& content);

 private:
  nlohmann::json manifest_, files_ = nlohmann::json::array(), mods_ = nlohmann::json::array();
  void add_file(const std::string& path, const std::string& content, const std::string& category,
                const std::optional<std::string>& optional_mod = std::nullopt);
  void publish();
};

}  // namespace bm::test
