#include "platform/gtk/window_reveal.hpp"

#include <gdk/gdkx.h>

namespace bm {

namespace {

constexpr guint kLatestRevealMs = 1000;

struct Reveal {
  GtkWidget* window;
  bool composited;
  bool done = false;
  int owners = 2;  // the page's answer and the time limit
};

void make_visible(Reveal* r) {
  if (!r->done) {
    r->done = true;
    if (r->composited) {
      gtk_widget_set_opacity(r->window, 1.0);
    } else {
      gtk_widget_shape_combine_region(r->window, nullptr);
      gtk_widget_input_shape_combine_region(r->window, nullptr);
    }
  }
  if (--r->owners == 0) {
    g_object_unref(r->window);
    delete r;
  }
}

}  // namespace

void show_when_painted(GtkWidget* window, WebKitWebView* view) {
  if (gtk_widget_get_visible(window) || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) {
    gtk_widget_show(window);
    return;
  }
  auto* r = new Reveal{GTK_WIDGET(g_object_ref(window)), bool(gdk_screen_is_composited(gtk_widget_get_screen(window)))};
  if (r->composited) {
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
  gtk_widget_show(window);
  // The second frame callback runs once the first frame has been drawn.
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return true;", -1,
      nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(v);
        make_visible(static_cast<Reveal*>(data));
      },
      r);
  g_timeout_add(kLatestRevealMs, +[](gpointer data) -> gboolean {
    make_visible(static_cast<Reveal*>(data));
    return G_SOURCE_REMOVE;
  }, r);
}

}  // namespace bm
