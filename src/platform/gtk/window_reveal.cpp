#include "platform/gtk/window_reveal.hpp"

#include <gdk/gdkx.h>

namespace bm {

namespace {

constexpr guint kLatestRevealMs = 1000;
// On a window mapped unseen: 1 when its shape hides it, 2 when its opacity does.
constexpr const char* kUnseenKey = "bm-unseen";

bool composited(GtkWidget* window) { return gdk_screen_is_composited(gtk_widget_get_screen(window)); }

// Kept mapped, so that the web view paints, but out of sight.
void put_out_of_sight(GtkWidget* window) {
  bool by_opacity = composited(window);
  if (by_opacity) {
    gtk_widget_set_opacity(window, 0.0);
  } else {
    // One pixel stays: a window with nothing left to show counts as covered,
    // and WebKit does not paint for a covered window.
    cairo_rectangle_int_t corner{0, 0, 1, 1};
    cairo_region_t* pixel = cairo_region_create_rectangle(&corner);
    gtk_widget_shape_combine_region(window, pixel);
    gtk_widget_input_shape_combine_region(window, pixel);
    cairo_region_destroy(pixel);
  }
  g_object_set_data(G_OBJECT(window), kUnseenKey, GINT_TO_POINTER(by_opacity ? 2 : 1));
}

void bring_into_sight(GtkWidget* window) {
  int how = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kUnseenKey));
  if (how == 0) return;
  g_object_set_data(G_OBJECT(window), kUnseenKey, nullptr);
  if (how == 2) {
    gtk_widget_set_opacity(window, 1.0);
  } else {
    gtk_widget_shape_combine_region(window, nullptr);
    gtk_widget_input_shape_combine_region(window, nullptr);
  }
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), FALSE);
}

struct Reveal {
  GtkWidget* window;
  int owners = 2;  // the page's answer and the time limit
};

void reveal_once(Reveal* r) {
  bring_into_sight(r->window);
  if (--r->owners == 0) {
    g_object_unref(r->window);
    delete r;
  }
}

}  // namespace

bool is_unseen(GtkWidget* window) { return g_object_get_data(G_OBJECT(window), kUnseenKey) != nullptr; }

void map_unseen(GtkWidget* window) {
  if (gtk_widget_get_visible(window) || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) return;
  // Not offered to the taskbar or the pager before it is shown.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  put_out_of_sight(window);
  gtk_widget_show(window);
}

void show_when_painted(GtkWidget* window, WebKitWebView* view) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) {
    gtk_widget_show(window);
    return;
  }
  if (!is_unseen(window)) {
    if (gtk_widget_get_visible(window)) return;
    put_out_of_sight(window);
  }
  gtk_widget_show(window);  // nothing more when it is mapped already
  auto* r = new Reveal{GTK_WIDGET(g_object_ref(window))};
  // A frame callback runs once the frame before it has been drawn: the second
  // one when the page has painted nothing yet, else the next one.
  webkit_web_view_call_async_javascript_function(
      view,
      "const frames = performance.getEntriesByType('paint').length > 0 ? 1 : 2;"
      "for (let i = 0; i < frames; ++i) await new Promise((done) => requestAnimationFrame(done));"
      "return true;",
      -1,
      nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(v);
        reveal_once(static_cast<Reveal*>(data));
      },
      r);
  g_timeout_add(kLatestRevealMs, +[](gpointer data) -> gboolean {
    reveal_once(static_cast<Reveal*>(data));
    return G_SOURCE_REMOVE;
  }, r);
}

}  // namespace bm
