#pragma once
// Drives the headless host as a separate process: JSON lines in, JSON lines out.
// HOME and the XDG folders point at `home`, so the real ones are never touched.
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bm::test {

class HeadlessProcess {
 public:
  using Json = nlohmann::json;

  // Starts the binary with HOME=home, XDG_CONFIG_HOME=home/.config,
  // XDG_DATA_HOME=home/.local/share, XDG_RUNTIME_DIR=home/run, plus `env`
  // (which may override them), and `--endpoints file` when given. `binary` is
  // the program to start: the build's headless host unless told otherwise.
  HeadlessProcess(const std::filesystem::path& home, std::optional<std::filesystem::path> endpoints_file = {},
                  std::map<std::string, std::string> env = {},
                  const std::filesystem::path& binary = BM_HEADLESS_BINARY);
  // Any program that speaks JSON lines, started the same way; argv[0] is its path.
  // It runs in a process group of its own, which a timed-out finish() kills.
  HeadlessProcess(std::vector<std::string> argv, const std::filesystem::path& home,
                  std::map<std::string, std::string> env);
  ~HeadlessProcess();
  HeadlessProcess(const HeadlessProcess&) = delete;
  HeadlessProcess& operator=(const HeadlessProcess&) = delete;

  // Sends {"id": id, "cmd": cmd, "args": args}.
  void send(int id, const std::string& cmd, const Json& args = Json::object());
  void send_raw(const std::string& line);
  // Next output line as JSON; empty on timeout or end of output.
  std::optional<Json> next(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until the reply with this id; every other line read meanwhile is kept
  // in seen(). Empty on timeout.
  std::optional<Json> reply(int id, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until a line matches; other lines go to seen().
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& match,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const std::vector<Json>& seen() const { return seen_; }
  // Every output line read so far, as text (keeps the key order).
  const std::vector<std::string>& raw_lines() const { return raw_; }

  // Closes standard input and waits for the exit code (-1 on timeout: killed).
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits for the exit code with standard input left open (-1 on timeout: killed).
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  std::vector<Json> seen_;
  std::vector<std::string> raw_;
  bool finished_ = false;
};

}  // namespace bm::test
