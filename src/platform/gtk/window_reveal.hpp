#pragma once
// Showing the window once its page has painted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bm {

// The web view paints only while mapped, and until its first frame arrives the
// window would show its plain background. On X11 the window is therefore
// mapped out of sight (transparent where a compositor runs, else with a
// one-pixel shape) and made visible once its page has drawn.

// Maps `window` out of sight and off the taskbar at once, so that its page
// loads and paints while the window waits to be shown. Elsewhere than on X11,
// or when already shown, nothing happens.
void map_unseen(GtkWidget* window);

// Whether `window` is mapped but still out of sight.
bool is_unseen(GtkWidget* window);

// Shows `window` (holding `view`) so that nothing of it is seen before the
// page's picture: mapped out of sight unless it is already, and made visible
// once the page has drawn two frames, or after a second at the latest.
// Elsewhere than on X11 it is shown; when already in sight nothing changes.
void show_when_painted(GtkWidget* window, WebKitWebView* view);

}  // namespace bm
