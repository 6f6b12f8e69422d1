#include "platform/gtk/window_driver.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bm::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Rgb::near(Rgb o, int tolerance) const {
  // The limit is inclusive and applies to each channel by itself: with tolerance 24, a red of 100
  // matches 124 but not 125, however close green and blue are.
  return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
}

Rgb Screenshot::at(int x, int y) const {
  // A point outside gives -1 in each channel, which no stored byte can be, and keeps the index
  // below within the vector. An empty screenshot answers this for every point.
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  // Three bytes a pixel with no padding between rows: at width 1280, the point (2, 1) starts at
  // (1280 + 2) * 3 = 3846.
  const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

bool Screenshot::save_png(const fs::path& file) const {
  fs::create_directories(file.parent_path());
  // The pixels go out as a binary PPM first, since that format is a short text header followed by
  // the very byte layout `rgb` already has.
  fs::path ppm = file;
  ppm.replace_extension(".ppm");
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  // The PPM is removed only when convert succeeds, and the status of the whole chain decides the
  // result, so after a failed conversion the raw picture is still there.
  std::string cmd = "convert '" + ppm.string() + "' '" + file.string() + "' && rm -f '" + ppm.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

namespace {

// Starts Xvfb on a free display and answers its number ("-displayfd").
int start_xvfb(int& pid) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  // `pid` is set before anything can time out, so the caller can still stop a server that never
  // gave its number.
  pid = ::fork();
  // The child leads a process group of its own, which lets the destructor signal the group. The
  // pipe's write end becomes descriptor 3, the one named after -displayfd.
  if (pid == 0) {
    ::setpgid(0, 0);
    // A test process that dies takes its server along; and the server never holds
    // the test's output, which the test runner reads to its end.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    ::dup2(fds[1], 3);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp(BM_XVFB, BM_XVFB, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "+extension",
             "XTEST", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's copy of the write end closed, a server that fails to start ends the pipe:
  // read returns 0 and the loop stops at once instead of using up the 20 s.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // The newline marks the number as complete. It may arrive in pieces: "1" and then "2\n" must
  // give display 12, not 1.
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll brings the loop back to its deadline check even when the server stays silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char c[16];
    ssize_t n = ::read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, size_t(n));
  }
  ::close(fds[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

}  // namespace

WindowDriver::WindowDriver(const fs::path& home, std::map<std::string, std::string> env,
                           const std::function<void(const std::string&)>& before_launch) {
  int number = start_xvfb(xvfb_pid_);
  if (number < 0) {
    error_ = "Xvfb did not start";
    return;
  }
  std::string name = ":" + std::to_string(number);
  display_ = XOpenDisplay(name.c_str());
  if (!display_) {
    error_ = "cannot open " + name;
    return;
  }
  if (before_launch) before_launch(name);
  env["DISPLAY"] = name;
  env["BM_DESKTOP_DRIVE"] = "1";
  env.erase("WAYLAND_DISPLAY");
  env["GDK_BACKEND"] = "x11";
  launcher_ = std::make_unique<HeadlessProcess>(
      std::vector<std::string>{BM_DBUS_RUN_SESSION, "--", BM_LAUNCHER_BINARY}, home, std::move(env));
  // The page has loaded once the driver can see its root element.
  if (!wait_until("document.readyState === 'complete' && !!document.getElementById('root')", 60s)) return;
  launcher_->send_raw(Json{{"id", 0}, {"origin", true}}.dump());
  auto origin = launcher_->wait_for([](const Json& j) { return j.value("driver", -1) == 0; }, 20s);
  if (origin && (*origin)["ok"] == true) view_origin_ = {(*origin)["value"][0].get<int>(), (*origin)["value"][1].get<int>()};
}

WindowDriver::~WindowDriver() {
  // The launcher ends first, while the X server it draws on is still up; then this connection
  // closes, and the server goes last.
  if (launcher_) launcher_->finish(15s);
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  // xvfb_pid_ is -1 before a start and after a failed fork, and negating that would signal process
  // 1. The wait afterwards reaps the server so no zombie is left.
  if (xvfb_pid_ > 0) {
    ::kill(-xvfb_pid_, SIGTERM);
    ::waitpid(xvfb_pid_, nullptr, 0);
  }
}

std::optional<nlohmann::json> WindowDriver::eval(const std::string& js, std::chrono::milliseconds timeout) {
  if (!launcher_) return std::nullopt;
  int id = next_id_++;
  launcher_->send_raw(Json{{"id", id}, {"js", js}}.dump());
  // Lines without a `driver` field count as -1, which no request uses, so the host's other output
  // is passed over.
  auto answer = launcher_->wait_for([id](const Json& j) { return j.value("driver", -1) == id; }, timeout);
  if (!answer) {
    error_ = "no answer to: " + js;
    return std::nullopt;
  }
  if ((*answer)["ok"] != true) {
    error_ = answer->value("error", "?") + " in: " + js;
    return std::nullopt;
  }
  return (*answer)["value"];
}

bool WindowDriver::set_window_shown(bool shown) {
  if (!launcher_) return false;
  int id = next_id_++;
  // Takes its id from the same counter as eval, so answers to the two kinds of request cannot be
  // confused.
  launcher_->send_raw(Json{{"id", id}, {"window", shown ? "show" : "hide"}}.dump());
  auto answer = launcher_->wait_for([id](const Json& j) { return j.value("driver", -1) == id; }, 20s);
  if (!answer || (*answer)["ok"] != true) {
    error_ = answer ? answer->value("error", "?") : "no answer to the window operation";
    return false;
  }
  return true;
}

bool WindowDriver::wait_until(const std::string& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A failed eval counts as "not yet", since a condition may throw while its element does not
    // exist. The deadline is checked between rounds, so one slow eval can carry the wait up to
    // about 10 s past it.
    auto v = eval("return !!(" + condition + ");", 10s);
    if (v && *v == true) return true;
    std::this_thread::sleep_for(100ms);
  }
  error_ = "timed out waiting for: " + condition + (error_.empty() ? "" : " (" + error_ + ")");
  return false;
}

std::optional<std::array<int, 4>> WindowDriver::box_of(const std::string& selector) {
  // Dumping the selector as JSON makes a quoted script string of it, so quotes inside an attribute
  // selector do not end the literal early.
  auto v = eval("const e = document.querySelector(" + Json(selector).dump() +
                "); if (!e) return null; const r = e.getBoundingClientRect();"
                " return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];");
  if (!v || !v->is_array()) return std::nullopt;
  // Only the position is shifted: a left edge of 40 in the page with an origin of 10 is 50 on the
  // screen, while width and height stay as measured.
  return std::array<int, 4>{(*v)[0].get<int>() + view_origin_[0], (*v)[1].get<int>() + view_origin_[1],
                            (*v)[2].get<int>(), (*v)[3].get<int>()};
}

std::optional<std::array<int, 4>> WindowDriver::clickable_box(const std::string& selector,
                                                              std::chrono::milliseconds timeout) {
  // The hit test runs in page coordinates, before the origin is added. Its middle is rounded down
  // just as click(box) does it: a width of 101 gives an offset of 50 in both, so the tested point
  // is the clicked one. `contains` is also true for the element itself and for an icon or label
  // inside it.
  const std::string js =
      "const e = document.querySelector(" + Json(selector).dump() + "); if (!e) return null;"
      " const rect = () => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };"
      " const frame = () => new Promise((done) => requestAnimationFrame(() => done()));"
      " const before = rect(); const start = performance.now(); await frame(); await frame();"
      " while (performance.now() - start < 300) await frame(); const [x, y, w, h] = rect();"
      " if ([x, y, w, h].join() !== before.join() || w === 0 || h === 0) return null;"
      " const hit = document.elementFromPoint(x + Math.floor(w / 2), y + Math.floor(h / 2));"
      " return hit && e.contains(hit) ? [x, y, w, h] : null;";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto v = eval(js, 10s);
    // Null stands for absent, moving, empty or covered alike; each of them, like a failed eval,
    // leads to another try.
    if (v && v->is_array())
      return std::array<int, 4>{(*v)[0].get<int>() + view_origin_[0], (*v)[1].get<int>() + view_origin_[1],
                                (*v)[2].get<int>(), (*v)[3].get<int>()};
    std::this_thread::sleep_for(100ms);
  }
  error_ = "never clickable: " + selector + (error_.empty() ? "" : " (" + error_ + ")");
  return std::nullopt;
}

void WindowDriver::move(int x, int y) {
  auto* d = static_cast<Display*>(display_);
  // Screen -1 means the one the pointer is on. Nothing here waits for a reply, so the flush is
  // what sends the event, and the pause gives the launcher time to handle it.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(30ms);
}

void WindowDriver::press() {
  auto* d = static_cast<Display*>(display_);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(30ms);
}

void WindowDriver::release() {
  auto* d = static_cast<Display*>(display_);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(30ms);
}

void WindowDriver::click(int x, int y) {
  // The pointer moves first because button events carry no position; they land wherever it is.
  move(x, y);
  press();
  release();
}

void WindowDriver::type(const std::string& text) {
  auto* d = static_cast<Display*>(display_);
  KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    // Keys are found by their unshifted symbol: 'A' is Shift with the key of 'a', and '_' is Shift
    // with the key of '-'. The cast is needed because isupper is undefined for negative char
    // values.
    const bool shifted = std::isupper(static_cast<unsigned char>(c)) || c == '_';
    KeySym sym = c == '\n'   ? XK_Return
                 : c == ' ' ? XK_space
                 : c == '/' ? XK_slash
                 : c == '.' ? XK_period
                 : c == '-' || c == '_' ? XK_minus
                            : XStringToKeysym(std::string(1, char(std::tolower(static_cast<unsigned char>(c)))).c_str());
    KeyCode code = XKeysymToKeycode(d, sym);
    // A symbol that no key carries has code 0, and its character is skipped.
    if (!code) continue;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    // Shift goes up after every shifted character, otherwise the next one would be shifted too.
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(20ms);
  }
}

void WindowDriver::ctrl(char letter) {
  auto* d = static_cast<Display*>(display_);
  KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(std::string(1, letter).c_str()));
  // Control is held around the whole press of the letter, so the letter arrives with the modifier
  // set.
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(50ms);
}

int WindowDriver::count(const Screenshot& shot, const std::array<int, 4>& box, Rgb colour, int tolerance) {
  int n = 0;
  // The far edges are exclusive: a box of {10, 20, 3, 2} covers x 10 to 12 and y 20 to 21, six
  // pixels.
  for (int y = box[1]; y < box[1] + box[3]; ++y)
    for (int x = box[0]; x < box[0] + box[2]; ++x)
      if (shot.at(x, y).near(colour, tolerance)) ++n;
  return n;
}

int WindowDriver::shown_windows() {
  auto* d = static_cast<Display*>(display_);
  // A window listed by XQueryTree may be gone by the time it is asked about (a
  // dialog closing): Xlib's default handler would end the test process there and
  // leave its X server running. Such a window simply is not shown.
  XSync(d, False);
  // The handler belongs to the whole process. The sync before it lets errors of earlier requests
  // reach the old handler, and the one before the restore brings in the errors of this query while
  // they are still ignored.
  auto previous = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  int shown = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      // A vanished window makes the attribute call return 0. Input-only windows draw nothing, so
      // they are not counted even when mapped.
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput) ++shown;
    }
  }
  if (children) XFree(children);
  XSync(d, False);
  XSetErrorHandler(previous);
  return shown;
}

Screenshot WindowDriver::screenshot() {
  Screenshot shot;
  auto* d = static_cast<Display*>(display_);
  Window root = DefaultRootWindow(d);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  // Reading the root window takes in the windows shown on it. If it fails, the result keeps its
  // size of 0 by 0.
  XImage* image = XGetImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attrs.width;
  shot.height = attrs.height;
  shot.rgb.resize(size_t(shot.width) * shot.height * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      uint8_t* out = &shot.rgb[(size_t(y) * shot.width + x) * 3];
      // The shifts fit the 24-bit screen the server was started with, red on top and blue lowest:
      // 0x336699 becomes 51, 102, 153.
      out[0] = uint8_t((p & image->red_mask) >> 16);
      out[1] = uint8_t((p & image->green_mask) >> 8);
      out[2] = uint8_t(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

std::optional<std::string> WindowDriver::clipboard_text(std::chrono::milliseconds timeout) {
  auto* dpy = static_cast<Display*>(display_);
  if (!dpy) return std::nullopt;
  // This window is never mapped; it only gives the selection's owner a place to put the text and
  // an address for its notice.
  Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom target = XInternAtom(dpy, "BM_CLIPBOARD_TEXT", False);
  XConvertSelection(dpy, clipboard, utf8, target, requestor, CurrentTime);
  XFlush(dpy);
  std::optional<std::string> text;
  XEvent event;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // This check does not block, so the deadline holds when no owner answers, and events for other
    // windows stay queued.
    if (!XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &event)) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    if (event.xselection.property == None) break;  // no owner, or it refused
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is counted in units of four bytes, so 1 << 20 reads up to 4 MiB. `count` is in
    // items, which are bytes for 8-bit text.
    if (XGetWindowProperty(dpy, requestor, target, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success && data) {
      text = std::string(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    break;
  }
  XDestroyWindow(dpy, requestor);
  XFlush(dpy);
  return text;
}

int WindowDriver::finish() { return launcher_ ? launcher_->finish(20s) : -1; }

}  // namespace bm::test
