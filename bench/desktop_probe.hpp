#pragma once
// Outside views of the running desktop binary for the benchmark: when the
// screen first shows the page's content, its memory (PSS) with its web
// processes, and a click on a tray menu item through the indicator's
// D-Bus menu.
#include <sys/types.h>

#include <optional>
#include <string>

namespace bm::bench {

// Seconds from `start` (a steady-clock reading in seconds) until the X screen
// shows more than `min_pixels` pixels that are neither the bare screen nor the
// window's first plain colour; none after `timeout` seconds.
std::optional<double> wait_first_content(double start, double timeout, long min_pixels = 4000);

// Memory in bytes of `pid` and every process below it (/proc/<pid>/smaps_rollup):
// PSS, and the private part alone, which other programs mapping the same
// libraries do not change.
struct TreeMemory {
  uint64_t pss = 0, private_bytes = 0;
};
TreeMemory tree_memory(pid_t pid);
// One line per process of the tree: "name PSS/private MB".
std::string tree_memory_lines(pid_t pid);

// CPU seconds (user and system) spent so far by `pid` and WebKit's processes
// below it (not a game it started), and by the web processes alone.
struct TreeCpu {
  double all = 0, web = 0;
};
TreeCpu tree_cpu(pid_t pid);

// Activates the tray menu item labelled `label` of process `pid` (its
// com.canonical.dbusmenu object on the session bus). False when not found.
bool click_tray_item(pid_t pid, const std::string& label);

double now_seconds();

}  // namespace bm::bench
