#include "platform/gtk/tooltip_refresh.hpp"

namespace bm {

namespace {

constexpr guint kRecheckMs = 250;

// A motion event where the pointer already is: WebKit hit-tests again and
// drops a tooltip whose element went away. Not while a button is held (a drag).
void recheck_pointer(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gdouble x = 0, y = 0;
  GdkModifierType mask{};
  gdk_window_get_device_position_double(window, pointer, &x, &y, &mask);
  constexpr auto held = GdkModifierType(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
  if ((mask & held) || x < 0 || y < 0 || x >= gdk_window_get_width(window) || y >= gdk_window_get_height(window))
    return;
  gint root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, int(x), int(y), &root_x, &root_y);
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(window));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  event->motion.x_root = root_x;
  event->motion.y_root = root_y;
  event->motion.state = mask;
  gdk_event_set_device(event, pointer);
  gtk_widget_event(view, event);
  gdk_event_free(event);
}

gboolean recheck_tick(gpointer view_ptr) {
  auto* view = GTK_WIDGET(view_ptr);
  if (!gtk_widget_get_has_tooltip(view)) {
    g_object_steal_data(G_OBJECT(view), "bm-tooltip-recheck");  // this source ends itself
    return G_SOURCE_REMOVE;
  }
  recheck_pointer(view);
  return G_SOURCE_CONTINUE;
}

void on_has_tooltip(GObject* view, GParamSpec*, gpointer) {
  if (!gtk_widget_get_has_tooltip(GTK_WIDGET(view)) || g_object_get_data(view, "bm-tooltip-recheck")) return;
  // A view that goes takes its source with it.
  guint id = g_timeout_add(kRecheckMs, recheck_tick, view);
  g_object_set_data_full(view, "bm-tooltip-recheck", GUINT_TO_POINTER(id),
                         [](gpointer source) { g_source_remove(GPOINTER_TO_UINT(source)); });
}

}  // namespace

void keep_tooltip_current(WebKitWebView* view) {
  g_signal_connect(view, "notify::has-tooltip", G_CALLBACK(on_has_tooltip), nullptr);
}

}  // namespace bm
