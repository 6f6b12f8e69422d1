#include "platform/gtk/page_painting.hpp"

#include <atomic>
#include <cstdlib>

namespace bm {

namespace {
std::atomic<bool> chosen_here{false};
}

// For one small window the GPU painter costs more than it saves: it compiles
// its shaders at the first paint after the window is shown, which on a
// software GL driver alone takes a few hundred milliseconds, and keeps its
// shader programs and glyph and texture caches in the web process (about
// 50 MB there) for the launcher's whole life. The 3D figure still gets its
// composited layers.
bool choose_page_painting() {
  if (std::getenv(kCpuPaintingVariable)) return false;  // the user's choice stays
  setenv(kCpuPaintingVariable, "1", 0);
  chosen_here = true;
  return true;
}

GAppLaunchContext* new_child_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  if (chosen_here) g_app_launch_context_unsetenv(context, kCpuPaintingVariable);
  return context;
}

}  // namespace bm
