// Launcher benchmark: a cold install and a warm launch through the headless
// host against a loopback world served by nginx, each beside its reference
// measured in the same run (one curl process fetching the same addresses over
// one connection; openssl's SHA-256 of the same files across all cores), then
// the desktop window's first frame with content and its memory while a game
// runs with the window hidden. Medians, since the machine may be busy.
// Not a test: run it through bench/launcher_bench.sh.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

#include "common/json_strict.hpp"
#include "desktop_probe.hpp"
#include "fakes/headless_process.hpp"
#include "launcher_world.hpp"
#include "state/settings.hpp"

// spawn copies this as the base of each child's environment.
extern char** environ;

using namespace bm;
using namespace bm::bench;
using Json = nlohmann::json;

namespace {

struct Options {
  fs::path headless, desktop, floor, nginx = "/usr/sbin/nginx", work;
  int rounds = 5;
  int frame_starts = 6;
};

// Sorts its own copy, so the caller's run order survives for list. {3, 1, 10, 2} gives (2 + 3) / 2
// = 2.5; an empty input gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string list(const std::vector<double>& v) {
  std::string out;
  // to_string writes six decimals and the text is cut, not rounded, to five characters: 12.345678
  // becomes 12.34.
  for (double x : v) out += (out.empty() ? "" : " ") + std::to_string(x).substr(0, 5);
  return out;
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so a process started next finds the
  // file written out.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const char* out_file = nullptr, int stdin_fd = -1) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_file ? out_file : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, out_file ? out_file : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Blocks until the child ends and retries when a signal interrupts the wait. A child killed by a
// signal is reported the way a shell does it: SIGTERM (15) gives 143.
int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Binding to port 0 lets the kernel choose a port, which getsockname then reads back. The number
// is needed before nginx runs, because the world's documents contain full addresses with it.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool port_open(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The text is placed inside a single-quoted string of the nginx configuration, so its values must
// not contain a single quote or a '$'.
std::string session_record() {
  return Json{{"allowed", true}, {"userId", 42}, {"needsNickname", false}, {"nickname", "Bench_Player"},
              {"uuid", "2f1a0c5e-0000-4000-8000-00000000002a"}, {"yggdrasilAccessToken", "game-token"},
              {"serverHost", "127.0.0.1"}, {"serverPort", 25565}}
      .dump();
}

// Writes a configuration that serves the world's folder as static files, plus two answers made by
// nginx itself: the Java redirect and the session record. Returns only once the port accepts
// connections, so the first measured request does not pay for the server's start.
pid_t start_nginx(const Options& o, const World& w, int port) {
  const fs::path root = o.work;
  fs::create_directories(root / "nginx-temp");
  std::string conf;
  // Started as root, nginx would otherwise run its workers under another account, which may have
  // no access to the work directory.
  if (::geteuid() == 0) conf += "user root;\n";
  // "daemon off" keeps the spawned process as the nginx master, so the returned pid can later be
  // signalled and waited for. The high keepalive_requests matters because a cold install makes
  // over 1000 requests, and the curl reference is meant to keep one connection throughout.
  conf += "worker_processes 4;\ndaemon off;\npid " + (root / "nginx.pid").string() + ";\nerror_log " +
          (root / "nginx-error.log").string() + ";\nevents { worker_connections 512; }\nhttp {\n" +
          "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  tcp_nodelay on;\n"
          "  keepalive_requests 100000;\n  keepalive_timeout 120s;\n"
          "  default_type application/octet-stream;\n"
          "  client_body_temp_path " + (root / "nginx-temp").string() + ";\n"
          "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + w.www.string() + ";\n" +
          "    location = " + w.runtime_redirect_path + " { return 302 " + w.base + w.runtime_archive_path + "; }\n" +
          "    location = /api/launcher/session { default_type application/json; return 200 '" + session_record() +
          "'; }\n" + "  }\n}\n";
  write_text(root / "nginx.conf", conf);
  pid_t pid = spawn({o.nginx.string(), "-p", root.string(), "-c", (root / "nginx.conf").string(), "-e",
                     (root / "nginx-error.log").string()});
  // Up to 500 tries 10 ms apart give nginx about five seconds.
  for (int i = 0; i < 500 && !port_open(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!port_open(port)) {
    std::fprintf(stderr, "nginx did not start; see %s\n", (root / "nginx-error.log").c_str());
    std::exit(1);
  }
  return pid;
}

// One curl process, every address of the cold install in order, one connection.
double reference_curl(const Options& o, const World& w) {
  fs::path out = o.work / "curl-out";
  std::string cfg;
  // Outputs are numbered instead of named after their address, so no subfolders are needed and
  // equal file names can't collide. curl is not told to follow redirects, so the Java redirect and
  // its archive are two separate entries.
  int i = 0;
  for (const auto& f : w.cold_fetches)
    cfg += "url = \"" + w.base + f.url_path + "\"\noutput = \"" + (out / std::to_string(i++)).string() + "\"\n";
  write_text(o.work / "curl.cfg", cfg);
  fs::create_directories(out);
  // Writing the configuration and making the folder come before the clock starts, and deleting the
  // downloads comes after it stops.
  double t0 = now_seconds();
  int code = wait_exit(spawn({"curl", "-s", "-f", "-K", (o.work / "curl.cfg").string()}));
  double t = now_seconds() - t0;
  fs::remove_all(out);
  if (code != 0) std::fprintf(stderr, "curl exited with %d\n", code);
  return t;
}

// openssl dgst -sha256 over the warm launch's files, one process per core,
// the files dealt out largest first to the least loaded process.
double reference_openssl(const World& w) {
  // hardware_concurrency may return 0 when the count is unknown; at least one group is needed.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::pair<uint64_t, fs::path>> files;
  for (const auto& p : w.hashed_on_launch) files.emplace_back(fs::file_size(p), p);
  std::sort(files.begin(), files.end(), std::greater<>());
  std::vector<std::vector<std::string>> groups(cores, std::vector<std::string>{"openssl", "dgst", "-sha256"});
  std::vector<uint64_t> load(cores, 0);
  for (const auto& [size, p] : files) {
    // Sizes 5, 4, 3, 3 on two cores: 5 goes to the first and 4 to the second, the next 3 to the
    // second (7) and the last to the first (8).
    size_t g = std::min_element(load.begin(), load.end()) - load.begin();
    groups[g].push_back(p.string());
    load[g] += size;
  }
  double t0 = now_seconds();
  std::vector<pid_t> pids;
  // The first three entries are the command itself, so a group without files is not started;
  // openssl would then read standard input. All processes are started before the first wait, so
  // they run side by side.
  for (const auto& g : groups)
    if (g.size() > 3) pids.push_back(spawn(g));
  for (pid_t p : pids) wait_exit(p);
  return now_seconds() - t0;
}

// The path matches the XDG_CONFIG_HOME that home_env sets for the same home. Call it before the
// program starts, so that the state is there to be read.
fs::path write_state(const fs::path& home, const LauncherSettings& s, const StoredTokens& tokens = {}) {
  fs::path file = home / ".config" / kStateFolderName / kStateFileName;
  write_text(file, json::dump_pretty(persisted_state_to_json(PersistedState{s, tokens})));
  return file;
}

// Lines without an event field, such as plain replies, compare as an empty name and do not match.
bool is_event(const Json& line, const char* name) { return line.value("event", "") == name; }

// Seconds from the launch command to its answer; the game is let go afterwards.
std::optional<double> timed_launch(test::HeadlessProcess& h, int id, const fs::path& game) {
  Json session = {{"allowed", true}, {"nickname", "Bench_Player"}, {"uuid", "0123456789abcdef0123456789abcdef"},
                  {"yggdrasilAccessToken", "game-token"}, {"yggdrasilUrl", "http://127.0.0.1:1/ygg"}};
  double t0 = now_seconds();
  h.send(id, "launch_game", {{"session", session}});
  auto reply = h.reply(id, std::chrono::seconds(300));
  double t = now_seconds() - t0;
  if (!reply || !(*reply)["ok"].get<bool>()) {
    std::fprintf(stderr, "launch failed: %s\n", reply ? reply->dump().c_str() : "no answer");
    return std::nullopt;
  }
  write_text(game / "release", "");
  if (!h.wait_for([](const Json& l) { return is_event(l, "game-exit"); }, std::chrono::seconds(30)))
    std::fprintf(stderr, "the game did not end\n");
  return t;
}

// closeOnLaunch is off for the headless rounds; measure_desktop turns it on, because it needs the
// window to hide.
LauncherSettings bench_settings(const fs::path& game, const World& w) {
  LauncherSettings s;
  s.gameDir = game.string();
  s.ramMb = 3000;
  s.mcAuthUrl = w.base;
  s.closeOnLaunch = false;
  s.discordRpc = false;
  return s;
}

std::map<std::string, std::string> home_env(const fs::path& home) {
  fs::create_directories(home / "run");
  // The XDG rules ask for a runtime folder that only its owner can access, so the mode is set to
  // exactly 0700.
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  return {{"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()},
          {"XDG_RUNTIME_DIR", (home / "run").string()}};
}

struct DesktopFigures {
  std::vector<double> first_frames;
  std::optional<TreeMemory> shown, hidden;
  std::string shown_lines, hidden_lines;
  // Cores (CPU seconds per second) at rest: the whole tree and its web processes.
  std::optional<TreeCpu> rest_shown, rest_scrolled, rest_hidden;
};

// Cores used by the tree of `pid` over `seconds`, after `settle` seconds.
TreeCpu rest_cores(pid_t pid, int settle, int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(settle));
  TreeCpu a = tree_cpu(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  TreeCpu b = tree_cpu(pid);
  return {(b.all - a.all) / seconds, (b.web - a.web) / seconds};
}

// First frames of `binary` started afresh `starts` times.
std::vector<double> first_frames(const fs::path& binary, const std::map<std::string, std::string>& env,
                                 const std::string& log, int starts) {
  std::vector<double> out;
  for (int i = 0; i < starts; ++i) {
    double t0 = now_seconds();
    pid_t pid = spawn({binary.string()}, env, log.c_str());
    auto t = wait_first_content(t0, 15);
    if (t) out.push_back(*t);
    else std::fprintf(stderr, "no content on the screen after 15 s from %s\n", binary.c_str());
    ::kill(pid, SIGTERM);
    wait_exit(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // web processes go with it
  }
  return out;
}

struct FloorFigures {
  std::vector<double> first_frames;
  TreeMemory shown;
  std::string lines;
};

// The bare one-view window: its first frames and its memory once shown.
FloorFigures measure_floor(const Options& o) {
  FloorFigures f;
  fs::path home = o.work / "floor-home";
  fs::create_directories(home);
  auto env = home_env(home);
  std::string log = (o.work / "floor.log").string();
  f.first_frames = first_frames(o.floor, env, log, o.frame_starts);
  pid_t pid = spawn({o.floor.string()}, env, log.c_str());
  std::this_thread::sleep_for(std::chrono::seconds(5));
  f.shown = tree_memory(pid);
  f.lines = tree_memory_lines(pid);
  ::kill(pid, SIGTERM);
  wait_exit(pid);
  return f;
}

DesktopFigures measure_desktop(const Options& o, const World& w, const fs::path& game) {
  DesktopFigures d;
  fs::path home = o.work / "desktop-home";
  LauncherSettings s = bench_settings(game, w);
  s.closeOnLaunch = true;
  StoredTokens tokens{"bench-access", std::nullopt, static_cast<int64_t>(std::time(nullptr)) + 86400};
  write_state(home, s, tokens);
  auto env = home_env(home);
  std::string log = (o.work / "desktop.log").string();

  d.first_frames = first_frames(o.desktop, env, log, o.frame_starts);

  // Driven through the page driver for the scrolled figure (answers go to the log).
  auto driving = env;
  driving["BM_DESKTOP_DRIVE"] = "1";
  int drive[2] = {-1, -1};
  if (::pipe(drive) != 0) return d;
  pid_t pid = spawn({o.desktop.string()}, driving, log.c_str(), drive[0]);
  ::close(drive[0]);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  d.shown = tree_memory(pid);
  d.shown_lines = tree_memory_lines(pid);
  d.rest_shown = rest_cores(pid, 5, 12);
  const std::string scroll =
      R"({"id": 1, "js": "window.scrollTo(0, 1e5); for (const e of document.querySelectorAll('*')) )"
      R"(if (e.scrollHeight > e.clientHeight + 50) e.scrollTop = 1e5; return true;"})"
      "\n";
  if (::write(drive[1], scroll.data(), scroll.size()) == ssize_t(scroll.size())) d.rest_scrolled = rest_cores(pid, 10, 12);  // the newly shown part is painted first
  const std::string unscroll =
      R"({"id": 2, "js": "window.scrollTo(0, 0); for (const e of document.querySelectorAll('*')) e.scrollTop = 0; return true;"})"
      "\n";
  (void)!::write(drive[1], unscroll.data(), unscroll.size());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (click_tray_item(pid, "Играть")) {
    for (int i = 0; i < 600 && !fs::exists(game / "game.pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::seconds(5));  // hidden 1.2 s after the start; let it settle
    std::vector<double> pss, priv;
    for (int i = 0; i < 3; ++i) {
      TreeMemory m = tree_memory(pid);
      pss.push_back(static_cast<double>(m.pss));
      priv.push_back(static_cast<double>(m.private_bytes));
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    d.hidden_lines = tree_memory_lines(pid);
    d.rest_hidden = rest_cores(pid, 0, 12);
    if (fs::exists(game / "game.pid"))
      d.hidden = TreeMemory{static_cast<uint64_t>(median(pss)), static_cast<uint64_t>(median(priv))};
    else std::fprintf(stderr, "the desktop launch did not start the game; see %s\n", log.c_str());
    write_text(game / "release", "");
  } else {
    std::fprintf(stderr, "tray item not found on the session bus\n");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::close(drive[1]);  // the end of input ends the launcher
  ::kill(pid, SIGTERM);
  wait_exit(pid);
  return d;
}

// Prints one result and judges it: 2.2 s against 2.0 s is ratio 1.10 and MET for a target of 1.2,
// while 2.6 s is 1.30 and MISSED. For a fixed limit, pass the limit as the reference and 1.0 as
// the target.
void ratio_line(const char* what, double ours, double reference, double target, const char* unit) {
  double r = reference > 0 ? ours / reference : 0;
  std::printf("%-34s %.3f %s vs %.3f %s: ratio %.2f (target <= %.2f) %s\n", what, ours, unit, reference, unit, r,
              target, r <= target ? "MET" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--headless") o.headless = v;
    else if (k == "--desktop") o.desktop = v;
    else if (k == "--floor") o.floor = v;
    else if (k == "--nginx") o.nginx = v;
    else if (k == "--work") o.work = v;
    else if (k == "--rounds") o.rounds = std::stoi(v);
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.headless.empty() || o.work.empty()) {
    std::fprintf(stderr, "usage: %s --headless BIN --work DIR [--desktop BIN] [--floor BIN] [--nginx BIN] [--rounds N]\n", argv[0]);
    return 2;
  }
  fs::create_directories(o.work);
  fs::permissions(o.work, fs::perms(0755));
  const int port = free_port();
  World w = build_world(o.work / "www", "http://127.0.0.1:" + std::to_string(port), 20261226);
  std::printf("world: %.2f MB in %zu files, served by nginx on port %d; %u cores; medians of %d runs\n",
              w.total_bytes / 1e6, w.cold_fetches.size() - 1, port, std::thread::hardware_concurrency(), o.rounds);
  pid_t nginx = start_nginx(o, w, port);
  fs::path endpoints = o.work / "endpoints.json";
  write_text(endpoints, endpoints_json(w));

  std::vector<double> curl, cold, warm, openssl;
  fs::path kept_game;
  // With no rounds asked for, one unmeasured install prepares the desktop's game folder.
  for (int r = 0; r < std::max(o.rounds, 1); ++r) {
    curl.push_back(reference_curl(o, w));
    fs::path run = o.work / ("run-" + std::to_string(r));
    fs::path home = run / "home", game = run / "game";
    fs::create_directories(game);
    write_state(home, bench_settings(game, w));
    {
      test::HeadlessProcess h(home, endpoints, {}, o.headless);
      auto c = timed_launch(h, 1, game);
      auto wl = c ? timed_launch(h, 2, game) : std::nullopt;
      h.finish();
      if (!c || !wl) return 1;
      cold.push_back(*c);
      warm.push_back(*wl);
    }
    if (o.rounds == 0) {
      kept_game = game;
      cold.clear();
      warm.clear();
      break;
    }
    openssl.push_back(reference_openssl(w));
    if (!kept_game.empty()) fs::remove_all(kept_game.parent_path());
    kept_game = game;
    std::fprintf(stderr, "round %d: curl %.3f s, cold %.3f s, warm %.3f s, openssl %.3f s\n", r + 1, curl.back(),
                 cold.back(), warm.back(), openssl.back());
  }
  if (!cold.empty()) {
    std::printf("cold install runs: %s s; curl runs: %s s\n", list(cold).c_str(), list(curl).c_str());
    std::printf("warm launch runs:  %s s; openssl runs: %s s\n", list(warm).c_str(), list(openssl).c_str());
  }

  std::optional<DesktopFigures> desktop;
  if (!o.desktop.empty() && std::getenv("DISPLAY")) {
    desktop = measure_desktop(o, w, kept_game);
    std::printf("first frame runs:  %s s\n", list(desktop->first_frames).c_str());
    if (desktop->shown)
      std::printf("memory with the window shown, before the game: PSS %.1f MB, private %.1f MB\n",
                  desktop->shown->pss / 1e6, desktop->shown->private_bytes / 1e6);
    std::printf("%s", desktop->shown_lines.c_str());
    if (desktop->hidden)
      std::printf("memory with the window hidden, game running:  PSS %.1f MB, private %.1f MB\n",
                  desktop->hidden->pss / 1e6, desktop->hidden->private_bytes / 1e6);
    std::printf("%s", desktop->hidden_lines.c_str());
    auto cores = [](const char* what, const std::optional<TreeCpu>& c) {
      if (c) std::printf("at rest, %-28s %.3f cores (web processes %.3f)\n", what, c->all, c->web);
      else std::printf("at rest, %-28s not measured\n", what);
    };
    cores("dashboard shown:", desktop->rest_shown);
    cores("figure scrolled out of view:", desktop->rest_scrolled);
    cores("hidden, game running:", desktop->rest_hidden);
  }
  std::optional<FloorFigures> floor;
  if (!o.floor.empty() && std::getenv("DISPLAY")) {
    floor = measure_floor(o);
    std::printf("floor (one bare web view) first frame runs: %s s\n", list(floor->first_frames).c_str());
    std::printf("floor memory, shown: PSS %.1f MB, private %.1f MB\n%s", floor->shown.pss / 1e6,
                floor->shown.private_bytes / 1e6, floor->lines.c_str());
  }
  ::kill(nginx, SIGTERM);
  wait_exit(nginx);

  std::printf("\n");
  if (!cold.empty()) {
    ratio_line("cold install vs sequential curl", median(cold), median(curl), 1.2, "s");
    ratio_line("warm launch vs all-core openssl", median(warm), median(openssl), 1.5, "s");
  }
  bool floor_frames = floor && !floor->first_frames.empty();
  if (desktop && !desktop->first_frames.empty() && floor_frames) {
    double ours = median(desktop->first_frames), bare = median(floor->first_frames);
    std::printf("%-34s %.3f s vs floor %.3f s: %+.3f s (target <= +0.25 s) %s\n", "first frame with content", ours, bare,
                ours - bare, ours - bare <= 0.25 ? "MET" : "MISSED");
  } else {
    std::printf("first frame with content: not measured beside the floor (no --desktop, --floor or DISPLAY)\n");
  }
  if (desktop && floor) {
    double bare = floor->shown.pss / 1e6;
    if (desktop->hidden) ratio_line("PSS, window hidden, game running", desktop->hidden->pss / 1e6, bare, 1.5, "MB");
    else std::printf("PSS while the game runs: not measured\n");
    if (desktop->shown) ratio_line("PSS, window shown", desktop->shown->pss / 1e6, bare, 1.7, "MB");
  }
  auto idle = [](const char* what, const std::optional<TreeCpu>& c, double target) {
    if (!c) return std::printf("%-34s not measured\n", what), void();
    std::printf("%-34s %.3f cores, web processes %.3f (target <= %.2f) %s\n", what, c->all, c->web, target,
                c->all <= target ? "MET" : "MISSED");
  };
  if (desktop) {
    idle("at rest, dashboard shown", desktop->rest_shown, 0.15);
    idle("at rest, figure out of view", desktop->rest_scrolled, 0.05);
    idle("at rest, window hidden", desktop->rest_hidden, 0.03);
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("machine load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
