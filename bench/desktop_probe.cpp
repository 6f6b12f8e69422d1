#include "desktop_probe.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace bm::bench {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<double> wait_first_content(double start, double timeout, long min_pixels) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  Window root = DefaultRootWindow(d);
  // The size is read once and used for each grab, so the screen must keep its resolution during
  // the wait.
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  std::optional<double> found;
  while (now_seconds() - start < timeout) {
    XImage* img = XGetImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    // The time is taken right after the grab, so counting the pixels does not lengthen the
    // reported figure.
    double at = now_seconds();
    if (img) {
      // Pixels other than the bare (black) screen, by colour: the window's
      // plain background is the most common one; content is the rest.
      std::map<unsigned long, long> colours;
      for (int y = 0; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
          // The mask drops the bits above the 24 colour bits; otherwise black with a filled top
          // byte would count as a colour.
          unsigned long p = XGetPixel(img, x, y) & 0xffffff;
          if (p != 0) ++colours[p];
        }
      XDestroyImage(img);
      long total = 0, most = 0;
      for (auto& [c, n] : colours) {
        total += n;
        most = std::max(most, n);
      }
      // Every second pixel of every second row is sampled, so one sample stands for four pixels.
      // With min_pixels 4000, more than 1000 samples must differ from the commonest colour. A
      // window in one flat colour gives total == most, hence 0, and the wait goes on.
      if ((total - most) * 4 > min_pixels) {
        found = at - start;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XCloseDisplay(d);
  return found;
}

namespace {

// Reads the parent pid from each /proc/<pid>/stat and keeps the direct children only; the callers
// recurse for the rest. A process that ends during the scan gives an empty line and is skipped.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last ')'. After it come a space, the state letter and the parent pid.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

TreeMemory memory_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  TreeMemory m;
  // Reads the first word of each line and skips the rest. Keys other than the three wanted leave
  // kb at 0 and add nothing. If the file can't be opened, both figures stay 0.
  while (in >> key) {
    uint64_t kb = 0;
    if (key == "Pss:" || key == "Private_Clean:" || key == "Private_Dirty:") in >> kb;
    if (key == "Pss:") m.pss = kb * 1024;
    else m.private_bytes += kb * 1024;
    in.ignore(1 << 20, '\n');
  }
  return m;
}

// utime + stime of one process, in seconds, and its name.
std::pair<double, std::string> cpu_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {0, ""};
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return {ticks / static_cast<double>(sysconf(_SC_CLK_TCK)), line.substr(open + 1, close - open - 1)};
}

// The menu item id whose label is `label`, searched depth first.
std::optional<int> find_item(GVariant* node, const std::string& label) {
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The '@' formats hand out new references to props and children, so both are released below. The
  // "&s" text is only borrowed from props and must not be used after that.
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
  std::optional<int> found;
  const char* text = nullptr;
  if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
  GVariantIter it;
  g_variant_iter_init(&it, children);
  GVariant* child = nullptr;
  // Testing found first means no further child is taken once there is a match, so each child taken
  // is also released.
  while (!found && g_variant_iter_next(&it, "v", &child)) {
    found = find_item(child, label);
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return found;
}

}  // namespace

TreeMemory tree_memory(pid_t pid) {
  TreeMemory total = memory_of(pid);
  for (pid_t c : children_of(pid)) {
    TreeMemory m = tree_memory(c);
    total.pss += m.pss;
    total.private_bytes += m.private_bytes;
  }
  return total;
}

namespace {
// `pid` when it is one of WebKit's processes, and those below it.
TreeCpu webkit_cpu(pid_t pid) {
  auto [seconds, name] = cpu_of(pid);
  TreeCpu total;
  if (name.starts_with("WebKit")) total = {seconds, name.starts_with("WebKitWebProc") ? seconds : 0};
  for (pid_t c : children_of(pid)) {
    TreeCpu t = webkit_cpu(c);
    total.all += t.all;
    total.web += t.web;
  }
  return total;
}
}  // namespace

TreeCpu tree_cpu(pid_t pid) {
  TreeCpu total = webkit_cpu(pid);
  total.all += cpu_of(pid).first;
  return total;
}

std::string tree_memory_lines(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  TreeMemory m = memory_of(pid);
  char line[160];
  // A megabyte here is 1,000,000 bytes: 250,000 kB from /proc becomes 256,000,000 bytes and prints
  // as 256.0.
  std::snprintf(line, sizeof line, "  %-18s PSS %6.1f MB, private %6.1f MB\n", name.c_str(), m.pss / 1e6,
                m.private_bytes / 1e6);
  std::string out = line;
  for (pid_t c : children_of(pid)) out += tree_memory_lines(c);
  return out;
}

bool click_tray_item(pid_t pid, const std::string& label) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool clicked = false;
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  GVariantIter* it = nullptr;
  if (names) g_variant_get(names, "(as)", &it);
  const char* name = nullptr;
  while (it && !clicked && g_variant_iter_next(it, "&s", &name)) {
    // The bus lists unique names such as ":1.42" beside well-known ones. Keeping the unique ones
    // asks each connection once.
    if (name[0] != ':') continue;
    GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    guint32 owner_pid = 0;
    if (owner) {
      g_variant_get(owner, "(u)", &owner_pid);
      g_variant_unref(owner);
    }
    // A process may hold several bus connections, so one without this menu or label only moves the
    // search on to the next name.
    if (static_cast<pid_t>(owner_pid) != pid) continue;
    const char* path = "/org/ayatana/NotificationItem/brindlemoor_launcher/Menu";
    const char* props[] = {"label", nullptr};
    // Parent 0 with depth -1 asks for the whole menu, and only the label property is requested.
    // The reply is a revision number followed by the root node, hence child 1 below.
    GVariant* layout = g_dbus_connection_call_sync(bus, name, path, "com.canonical.dbusmenu", "GetLayout",
                                                   g_variant_new("(ii^as)", 0, -1, props), nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!layout) continue;
    GVariant* root = g_variant_get_child_value(layout, 1);
    auto id = find_item(root, label);
    g_variant_unref(root);
    g_variant_unref(layout);
    if (!id) continue;
    GVariant* done = g_dbus_connection_call_sync(
        bus, name, path, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), guint32(0)), nullptr, G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    // A reply shows that the event was delivered, not that the action behind the item has
    // finished.
    if (done) {
      clicked = true;
      g_variant_unref(done);
    }
  }
  if (it) g_variant_iter_free(it);
  if (names) g_variant_unref(names);
  g_object_unref(bus);
  return clicked;
}

}  // namespace bm::bench
