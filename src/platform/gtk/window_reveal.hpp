#pragma once
// Showing the window once its page has painted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bm {

// Shows `window` (holding `view`) so that nothing of it is seen before the
// page's first picture: the web view paints only while mapped, and until its
// first frame arrives the window would show its plain background. On X11 the
// window is mapped invisible (transparent where a compositor runs, else with
// a one-pixel shape) and made visible once the page has drawn two frames, or
// after a second at the latest. Elsewhere, or when already shown, it is shown.
void show_when_painted(GtkWidget* window, WebKitWebView* view);

}  // namespace bm
