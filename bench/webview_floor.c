/* The floor of the desktop figures: a bare GTK 3 window with one WebKitGTK
 * 4.1 web view showing a small static page, shown at once, with nothing of
 * the launcher's own. The benchmark measures its first frame and its memory
 * beside the launcher's. Ends on SIGTERM. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><meta charset=utf-8><body style='margin:0;font:15px sans-serif;background:#f8fbff'>"
    "<div style='margin:16px;padding:16px;border-radius:14px;background:#fff;box-shadow:0 4px 16px #0002'>"
    "<h3 style='margin:0 0 8px'>Brindlemoor Clockthorne #1</h3><p>play.brindlemoor.example</p>"
    "<button style='padding:10px 24px;border:0;border-radius:12px;background:#2d81e0;color:#fff'>Play</button>"
    "</div></body>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 740);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
