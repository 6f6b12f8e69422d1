#pragma once
// How the web process paints the page, chosen once before any thread starts.
#include <gio/gio.h>

namespace bm {

inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Asks WebKit to paint the page's layers on the CPU (they are still composited
// on the GPU) unless the user has set the variable. True when it set it.
bool choose_page_painting();

// A launch context for the programs the launcher opens (the browser): they get
// the environment the launcher was started with, without the launcher's own
// painting choice. The caller unrefs it.
GAppLaunchContext* new_child_launch_context();

}  // namespace bm
