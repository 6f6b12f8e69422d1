#include "platform/gtk/page_driver.hpp"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>

#include "common/json/json_strict.hpp"
#include "platform/gtk/gtk_host.hpp"

namespace bm {

PageDriver::PageDriver(GtkHost& host) : host_(host) {
  // The channel serves just to watch descriptor 0; the bytes are read with ::read, past the
  // channel's own buffer.
  input_ = g_io_channel_unix_new(0);
  g_io_add_watch(input_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, this);
}

gboolean PageDriver::on_input(GIOChannel*, GIOCondition condition, gpointer self_ptr) {
  auto* self = static_cast<PageDriver*>(self_ptr);
  if (condition & G_IO_IN) {
    // What the pipe holds now, never waiting for more.
    char buf[65536];
    // One read for each wake-up: the loop has reported data, so this does not stall the window. A
    // longer input wakes the watch again.
    ssize_t got = ::read(0, buf, sizeof buf);
    if (got < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
    if (got > 0) {
      // A line may come in pieces: {"id":1, stays in pending_ until a later read brings the rest
      // and its newline.
      self->pending_.append(buf, size_t(got));
      for (size_t nl; (nl = self->pending_.find('\n')) != std::string::npos;) {
        std::string line = self->pending_.substr(0, nl);
        self->pending_.erase(0, nl + 1);
        if (!line.empty()) self->handle(line);
      }
      // Returning here even when a hang-up is also flagged lets the remaining data be read first.
      return G_SOURCE_CONTINUE;
    }
  }
  // The test hung up: the run is over.
  self->host_.exit(0);
  return G_SOURCE_REMOVE;
}

// `id` is already JSON text and goes in unquoted: id 1 with the value true gives
// {"driver":1,"ok":true,"value":true}.
void PageDriver::answer(const std::string& id, bool ok, const std::string& value_or_error) {
  // `value_or_error` is JSON text for a value, plain text for an error.
  std::string line = "{\"driver\":" + id + ",\"ok\":" + (ok ? "true" : "false") + "," +
                     (ok ? "\"value\":" + value_or_error : "\"error\":" + json::Json(value_or_error).dump()) + "}\n";
  std::cout << line << std::flush;
}

namespace {

// Keeps the id until the script ends; the completion callback frees it.
struct Pending {
  PageDriver* driver;
  std::string id;
};

}  // namespace

void PageDriver::handle(const std::string& line) {
  auto msg = json::parse_lenient(line);
  // Without an id an answer could not be matched, so such a line is skipped silently.
  if (!msg || !msg->is_object() || !msg->contains("id")) return;
  std::string id = (*msg)["id"].dump();
  WebKitWebView* view = host_.view_;
  if (!view) return answer(id, false, "no web view");
  if (msg->contains("origin")) {
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    int x = 0, y = 0;
    // A view that is not realized has no GdkWindow, and the origin then stays 0, 0.
    if (window) gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return answer(id, true, json::Json::array({x + a.x, y + a.y, a.width, a.height}).dump());
  }
  // Called on the GTK thread, the operation has run before the answer is written.
  if (auto op = msg->find("window"); op != msg->end()) {
    // The same window operations the game's start and end use.
    Status done = *op == "hide" ? host_.hide_window() : *op == "show" ? host_.show_window() : fail("unknown window operation");
    return done ? answer(id, true, "true") : answer(id, false, done.error());
  }
  auto js = msg->find("js");
  if (js == msg->end() || !js->is_string()) return answer(id, false, "expected \"js\", \"origin\" or \"window\"");
  // The value travels as JSON text, so any JSON-able value comes back whole.
  std::string body = "return JSON.stringify(await (async () => {\n" + js->get<std::string>() + "\n})() ?? null);";
  // The script wrapper turns undefined into null, because JSON.stringify(undefined) gives no
  // string at all.
  auto* pending = new Pending{this, id};
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Frees the Pending on both the error and the success path.
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          p->driver->answer(p->id, false, error ? error->message : "no value");
          if (error) g_error_free(error);
          return;
        }
        // A result that still is not a string, such as that of a returned function, is answered as
        // null.
        char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        p->driver->answer(p->id, true, text ? text : "null");
        g_free(text);
        g_object_unref(value);
      },
      pending);
}

}  // namespace bm
