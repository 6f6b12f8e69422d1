// Large answers through the desktop host: the real window reads 12 screenshots
// of 20 MB each through the page bridge at once, as the screenshots panel does,
// and prints per round the time until every data URL has arrived, the longest
// gap between two frames of the page meanwhile (a frozen window shows as a long
// gap), and at the end the peak resident memory of the launcher and of its web
// process. Usage: bench_screenshot_bridge [rounds]
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/net/endpoints.hpp"
#include "platform/gtk/window_driver.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kShots = 12;
constexpr size_t kShotBytes = 20'000'000;

// The reads, each answered through window.__bmReceive as the page's bridge
// gets them; the data URLs are checked for their length and dropped.
const char* kRound = R"JS(
const names = %NAMES%;
const page = window.__bmReceive;
const waiting = new Map();
window.__bmReceive = (text) => {
  const m = JSON.parse(text);
  const done = m.kind === 'reply' && waiting.get(m.id);
  if (done) { waiting.delete(m.id); done(m); } else page(text);
};
let last = performance.now(), worst = 0, running = true;
const frame = (now) => { worst = Math.max(worst, now - last); last = now; if (running) requestAnimationFrame(frame); };
requestAnimationFrame(frame);
await new Promise((r) => setTimeout(r, 200));
worst = 0;
const start = performance.now();
const lengths = await Promise.all(names.map((filename, i) => new Promise((resolve) => {
  const id = 700000 + i;
  waiting.set(id, (m) => resolve(m.ok ? m.value.length : -1));
  window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({ id, cmd: 'read_local_screenshot', args: { filename } }));
})));
const ms = performance.now() - start;
await new Promise((r) => setTimeout(r, 200));
running = false;
window.__bmReceive = page;
return { ms, worstFrameMs: worst, lengths };
)JS";

// Peak resident memory (VmHWM, KiB) of every process whose HOME is `home`.
std::vector<std::pair<std::string, long>> peaks(const fs::path& home) {
  std::vector<std::pair<std::string, long>> out;
  const std::string mark = "HOME=" + home.string();
  DIR* proc = ::opendir("/proc");
  while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    fs::path dir = fs::path("/proc") / e->d_name;
    std::ifstream env(dir / "environ", std::ios::binary);
    std::string entry;
    bool ours = false;
    while (std::getline(env, entry, '\0'))
      if (entry == mark) ours = true;
    if (!ours) continue;
    std::ifstream status(dir / "status");
    std::string line, name;
    long hwm = 0;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
    if (hwm > 0) out.emplace_back(name, hwm);
  }
  if (proc) ::closedir(proc);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  TempDir home;
  const fs::path shots = home / "game" / "screenshots";
  fs::create_directories(shots);
  std::mt19937_64 random(17);
  std::string names = "[";
  for (int i = 0; i < kShots; ++i) {
    // Incompressible bytes: the bridge carries them as they are, whatever the picture.
    std::string bytes(kShotBytes, '\0');
    for (size_t k = 0; k + 8 <= bytes.size(); k += 8) {
      uint64_t v = random();
      std::memcpy(&bytes[k], &v, 8);
    }
    std::string name = "2026-12-20_18." + std::to_string(10 + i) + ".00.png";
    write_file(shots / name, bytes);
    names += (i ? ",\"" : "\"") + name + "\"";
  }
  names += "]";
  PersistedState st;
  st.settings = default_launcher_settings(default_endpoints());
  st.settings.gameDir = (home / "game").string();
  if (!save_persisted_state(st, home / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json")) return 1;

  WindowDriver d(home.path());
  if (!d.started() || !d.wait_until("!!window.__bmReceive", 60s)) {
    std::fprintf(stderr, "the window did not start: %s\n", d.error().c_str());
    return 1;
  }
  std::string script = kRound;
  script.replace(script.find("%NAMES%"), 7, names);
  const size_t expected = std::string("data:image/png;base64,").size() + (kShotBytes + 2) / 3 * 4;
  std::printf("%d reads of %zu-byte screenshots at once (data URLs of %zu bytes), %d rounds\n", kShots, kShotBytes,
              expected, rounds);
  bool ok = true;
  for (int r = 1; r <= rounds; ++r) {
    auto v = d.eval(script, 300s);
    if (!v) {
      std::fprintf(stderr, "round %d failed: %s\n", r, d.error().c_str());
      return 1;
    }
    for (const auto& len : (*v)["lengths"]) ok = ok && len.get<size_t>() == expected;
    std::printf("round %d: all %d answers in %.0f ms; longest frame gap %.0f ms\n", r, kShots, (*v)["ms"].get<double>(),
                (*v)["worstFrameMs"].get<double>());
  }
  long total = 0;
  for (const auto& [name, kib] : peaks(home.path())) {
    std::printf("peak resident memory of %-18s %7.1f MB\n", (name + ":").c_str(), kib / 1024.0);
    total += kib;
  }
  std::printf("peak resident memory, sum:          %7.1f MB\n", total / 1024.0);
  std::printf("answers: %s\n", ok ? "complete" : "WRONG LENGTH");
  d.finish();
  return ok ? 0 : 1;
}
