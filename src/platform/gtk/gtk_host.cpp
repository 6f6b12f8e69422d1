#include "platform/gtk/gtk_host.hpp"

#include <libnotify/notify.h>

#include <filesystem>
#include <future>

#include "app/command_message.hpp"
#include "app/desktop.hpp"
#include "app/embedded_assets.hpp"
#include "app/tray.hpp"
#include "common/io/files.hpp"
#include "common/json/json_strict.hpp"
#include "common/text/text.hpp"
#include "platform/gtk/page_driver.hpp"
#include "platform/gtk/page_painting.hpp"
#include "platform/gtk/self_test.hpp"
#include "platform/gtk/tooltip_refresh.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/window_reveal.hpp"

namespace bm {

namespace {

// Takes ownership of the heap-allocated function, so it is freed even if the job throws. The
// pointer must not be used again afterwards.
void run_job(gpointer data) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  (*job)();
}

gboolean run_job_once(gpointer data) {
  run_job(data);
  return G_SOURCE_REMOVE;
}

// Leaves the function alive, unlike run_job: the source's destroy callback, drop_queued_job, frees
// it. Deleting it here too would free it twice.
gboolean run_queued_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, so a job that is removed before it ran is freed as
// well.
void drop_queued_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Consumes the error: the message is copied out before the free, and the caller must not touch the
// pointer again. A null error gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Returns a reference the caller must release, or null when the bytes do not decode.
GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the picture, so without this extra reference the unref below would destroy
    // it.
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The tray picture must be a file for the indicator service: it goes into the
// user's runtime folder, owner-only.
Result<std::filesystem::path> write_tray_icon() {
  std::filesystem::path dir = std::filesystem::path(g_get_user_runtime_dir()) / "brindlemoor-launcher";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  // create_directories leaves the mode of an existing folder alone and gives a new one the umask's
  // mode, so the mode is set explicitly in both cases.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  auto png = embedded::tray_icon_png();
  BM_TRY(files::write_atomic(dir / "brindlemoor-launcher-tray.png",
                             std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
  // The folder is returned, not the file: the indicator takes a search folder and an icon name
  // without its extension.
  return dir;
}

}  // namespace

GtkHost::GtkHost() = default;
GtkHost::~GtkHost() = default;

// On the GTK thread the job has finished when this returns; from another thread it has merely been
// queued. Before build() records the thread, no caller matches, so jobs are queued then too.
void GtkHost::post(std::function<void()> job) {
  if (std::this_thread::get_id() == gtk_thread_) {
    job();
    return;
  }
  // Always queued: g_main_context_invoke would run the job right here whenever
  // the loop does not hold its context (before it starts, while the exit
  // clears the presence), i.e. GTK work on a worker thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued_job, new std::function<void()>(std::move(job)), drop_queued_job);
}

template <class T>
T GtkHost::on_gtk_thread(std::function<T()> job) {
  // A caller already on the GTK thread needs no promise and gets the answer directly.
  if (std::this_thread::get_id() == gtk_thread_) return job();
  // std::function needs a copyable callable and a promise can only be moved, so the lambda holds
  // it through a shared pointer.
  auto done = std::make_shared<std::promise<T>>();
  auto answer = done->get_future();
  post([done, job = std::move(job)] { done->set_value(job()); });
  // Blocks until the loop has run the job. The caller must not hold a lock that the GTK thread may
  // want, or the two wait on each other.
  return answer.get();
}

Status GtkHost::build(const AppContext& ctx, std::function<void(Call)> on_call,
                      std::function<void(std::string_view)> on_tray) {
  gtk_thread_ = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  ctx_ = &ctx;
  on_call_ = std::move(on_call);
  on_tray_ = std::move(on_tray);
  notify_ready_ = notify_init(std::string(kNotifierName).c_str());

  WebKitWebContext* web = new_launcher_web_context();
  webkit_web_context_register_uri_scheme(web, "app", on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bridge", G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, "bridge"))
    return fail("cannot register the page bridge");
  g_signal_connect(content, "script-message-with-reply-received::clipboard", G_CALLBACK(on_clipboard_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "clipboard", nullptr))
    return fail("cannot register the page clipboard");

  WebKitSettings* settings = new_launcher_web_settings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                       "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(web);  // the view holds it
  g_object_unref(content);
  const WindowConfig& w = ctx.config.window;
  GdkRGBA background{w.background.r / 255.0, w.background.g / 255.0, w.background.b / 255.0, w.background.a / 255.0};
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  keep_tooltip_current(view_);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  GdkGeometry limits{};
  limits.min_width = w.min_width;
  limits.min_height = w.min_height;
  limits.max_width = w.max_width;
  limits.max_height = w.max_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
  if (GdkPixbuf* icon = pixbuf_from_png(embedded::window_icon_png())) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = fmt("window { background-color: rgb({}, {}, {}); }", int(w.background.r), int(w.background.g),
                         int(w.background.b));
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself waits to be shown
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "show", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     static_cast<GtkHost*>(self)->window_visible_ = !is_unseen(w);
                   }),
                   this);
  g_signal_connect(window_, "hide", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkHost*>(self)->window_visible_ = false;
                   }),
                   this);
  window_alive_ = true;

  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + w.page).c_str());
  // The page loads and paints its first view while the window waits to be shown.
  map_unseen(window_);
  return {};
}

// The hook waits for the loop because an idle source is dispatched by it. Idle priority is lower
// than that of post(), so jobs already queued run first.
void GtkHost::when_loop_started(std::function<void()> hook) {
  g_idle_add(run_job_once, new std::function<void()>(std::move(hook)));
}

int GtkHost::run_loop() {
  // An exit made on this thread before the loop starts has no loop to quit; it just sets
  // quitting_, and gtk_main would then run with nothing left to end it.
  if (!quitting_) gtk_main();
  return exit_code_;
}

void GtkHost::enable_self_test() { self_test_ = new SelfTest(*this); }
void GtkHost::enable_page_driver() { page_driver_ = new PageDriver(*this); }

// --- the page ---------------------------------------------------------------

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkHost*>(self_ptr);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  ServedAsset served;
  // Other hosts under the same scheme get a plain 404 and do not reach the asset table.
  if (is_app_origin_uri(uri)) {
    served = serve_asset(*self->ctx_->assets, webkit_uri_scheme_request_get_path(request),
                         self->ctx_->config.security_policy);
  } else {
    served.status = 404;
    served.content_type = "text/plain; charset=utf-8";
    served.body = "Not Found";
  }
  if (self->self_test_) self->self_test_->served(webkit_uri_scheme_request_get_path(request), served);
  gsize size = served.body.size();
  // The body is copied because `served` dies with this function while the engine may read the
  // stream later. The GBytes owns the copy and frees it.
  GBytes* bytes = g_bytes_new_take(g_memdup2(served.body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
  webkit_uri_scheme_response_set_status(response, served.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type is set on the response and again here, since the header list is handed over as a
  // whole.
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (served.security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served.security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request and the stream chain hold their own references, so the local ones are dropped.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// TRUE means the decision was made here. FALSE leaves it to the engine's default, which applies to
// navigation inside the app's origin and to response decisions.
gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  // New windows are refused whatever their address, even for the app's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Any frame: the page never leaves its own origin, so every sender of a
    // bridge message is the app's own page.
    if (!uri || !is_app_origin_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void GtkHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<GtkHost*>(self_ptr);
  // Finished is also signalled after a failed load, so this alone does not prove that the page
  // arrived intact.
  if (event == WEBKIT_LOAD_FINISHED && self->self_test_) self->self_test_->page_loaded();
}

void GtkHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_ptr) {
  auto* self = static_cast<GtkHost*>(self_ptr);
  // view_ is null once the window is destroyed, and a late message then counts as foreign.
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  if (!uri || !is_app_origin_uri(uri)) return;  // not our page: not answered
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  // Copied into a std::string so the C string can be freed before the message is handled.
  std::string message = text ? text : "";
  g_free(text);
  self->handle_page_message(message);
}

// The web view takes a clipboard write only during a click, and a link that
// arrives after an upload comes long after it; the window's own clipboard
// has no such rule. The promise resolves true once the text is set.
gboolean GtkHost::on_clipboard_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self_ptr) {
  auto* self = static_cast<GtkHost*>(self_ptr);
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  if (!uri || !is_app_origin_uri(uri) || !jsc_value_is_string(value)) {
    // Rejects the page's promise. TRUE is returned here as well, because the reply has already
    // been given.
    webkit_script_message_reply_return_error_message(reply, "copy refused");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text ? text : "", -1);
  g_free(text);
  // The answer must be a value of the same script context as the message.
  JSCValue* done = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
  webkit_script_message_reply_return_value(reply, done);
  g_object_unref(done);
  return TRUE;
}

void GtkHost::handle_page_message(const std::string& text) {
  const std::string expected = "expected {\"id\": number, \"cmd\": string, \"args\": object}";
  auto msg = read_command_message(text, expected);
  if (!msg) {
    // Refused unread; answered when its id can still be found.
    auto& unread = msg.error();
    if (unread.id && unread.id->is_number()) reply(*unread.id, fail(std::move(unread.error)));
    return;
  }
  if (!msg->is_object()) return;
  auto id = msg->find("id");
  if (id == msg->end() || !id->is_number()) return;  // nothing to answer to
  auto cmd = msg->find("cmd");
  auto args = msg->find("args");
  if (cmd == msg->end() || !cmd->is_string() || (args != msg->end() && !args->is_object())) {
    reply(*id, fail(expected));
    return;
  }
  Call call;
  call.name = cmd->get<std::string>();
  call.args = args != msg->end() ? *args : json::Json::object();
  if (self_test_) self_test_->page_called(call.name);
  call.respond = [this, id = *id](CommandResult r) { reply(id, std::move(r)); };
  on_call_(std::move(call));
}

// For id 7 and the value true the page receives {"kind":"reply","id":7,"ok":true,"value":true}; on
// failure "error" takes the place of "value".
void GtkHost::reply(const json::Json& id, CommandResult result) {
  json::Ordered out;
  out["kind"] = "reply";
  // Goes through text to turn one JSON type into the other.
  out["id"] = json::Ordered::parse(id.dump());
  out["ok"] = result.has_value();
  if (result) out["value"] = std::move(*result);
  else out["error"] = result.error();
  deliver_to_page(json::dump_compact(out));
}

void GtkHost::deliver_to_page(std::string text) {
  post([this, text = std::move(text)] {
    // Tested inside the job, since the window may close between queueing and running; the message
    // is then dropped.
    if (!view_) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    // The text travels as a named argument and is not pasted into the script, so quotes or line
    // breaks in it cannot alter the code.
    g_variant_dict_insert_value(&args, "text", g_variant_new_string(text.c_str()));
    // The typeof test drops messages that arrive before the page has defined its receiver. No
    // callback is given, so delivery is not confirmed.
    webkit_web_view_call_async_javascript_function(
        view_, "if (typeof window.__bmReceive === 'function') window.__bmReceive(text);", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

// Events carry no id; the page tells them from replies by "kind". Callable from worker threads, as
// deliver_to_page posts.
void GtkHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  json::Ordered out;
  out["kind"] = "event";
  out["event"] = event;
  out["payload"] = payload;
  deliver_to_page(json::dump_compact(out));
}

// --- the window -------------------------------------------------------------

void GtkHost::on_destroy(GtkWidget*, gpointer self_ptr) {
  // GTK is already tearing the widgets down, so the pointers are cleared before exit() and jobs
  // still queued find null.
  auto* self = static_cast<GtkHost*>(self_ptr);
  self->window_alive_ = false;
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->exit(0);  // closing the window ends the application
}

namespace {
Status missing_window() { return fail("window main not found"); }
}  // namespace

bool GtkHost::window_exists() { return window_alive_; }

// Window changes asked for from other threads are queued without waiting, so a
// worker never waits on the GTK thread (which may itself wait on a lock that
// worker holds). The answer is known beforehand: only a missing window fails.
Status GtkHost::window_op(void (*op)(GtkWidget*)) {
  // Reads the atomic mirror, because window_ itself may be touched just on the GTK thread. The job
  // tests window_ again: a window closed in between turns it into a no-op, although success was
  // already reported.
  if (!window_alive_) return missing_window();
  post([this, op] {
    if (window_) op(window_);
  });
  return {};
}

Status GtkHost::show_window() {
  if (!window_alive_) return missing_window();
  window_shown_before_ = true;  // asked for: the start-up's fallback must not undo a hide that follows
  post([this] {
    if (!window_ || !view_) return;
    show_when_painted(window_, view_);
    window_visible_ = true;
    if (self_test_) self_test_->window_mapped();
  });
  return {};
}
Status GtkHost::hide_window() { return window_op(gtk_widget_hide); }

Status GtkHost::unminimize_window() {
  return window_op([](GtkWidget* w) { gtk_window_deiconify(GTK_WINDOW(w)); });
}

Status GtkHost::focus_window() {
  return window_op([](GtkWidget* w) {
    // Presenting a hidden window would show it, so focus leaves a hidden one alone and still
    // reports success.
    if (gtk_widget_get_visible(w)) gtk_window_present(GTK_WINDOW(w));
  });
}

Result<bool> GtkHost::window_shown_before() {
  if (!window_alive_) return fail("window main not found");
  return bool(window_shown_before_);
}

Result<bool> GtkHost::window_visible() {
  // A minimised window is still visible: only hidden counts as not.
  if (!window_alive_) return fail("window main not found");
  // The mirror changes when the show or hide job runs, so a worker that asks right after
  // hide_window() may still read true.
  return bool(window_visible_);
}

// --- tray, desktop ----------------------------------------------------------

Status GtkHost::create_tray(const std::vector<TrayItem>& items) {
  // Waits for the GTK thread, unlike the window operations, because writing the icon or creating
  // the indicator can fail and the caller needs that answer.
  return on_gtk_thread<Status>([this, items]() -> Status {
    std::filesystem::path icon_dir;
    BM_TRY_ASSIGN(icon_dir, write_tray_icon());
    indicator_ = app_indicator_new_with_path("brindlemoor-launcher", "brindlemoor-launcher-tray",
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
    if (!indicator_) return fail("cannot create the tray icon");
    app_indicator_set_title(indicator_, std::string(kTrayTooltip).c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
      // An empty id marks a separator. It ignores `enabled`, gets no handler and is not entered in
      // tray_items_.
      GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled || item.id.empty());
      if (!item.id.empty()) {
        // The map borrows the widget, which the menu owns. If two items share an id, the later one
        // is the one set_tray_item finds.
        tray_items_[item.id] = widget;
        // The widget carries its own copy of the id, freed with it, so the handler does not depend
        // on `items`, which is gone after this call.
        g_object_set_data_full(G_OBJECT(widget), "bm-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer self) {
                           auto* host = static_cast<GtkHost*>(self);
                           host->on_tray_(static_cast<const char*>(g_object_get_data(G_OBJECT(w), "bm-id")));
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    // The children need showing too, or the menu would open empty.
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));  // opens on either click
    // A new indicator starts passive, which means hidden, so it is activated once its menu is
    // attached.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  });
}

Status GtkHost::set_tray_item(std::string_view id, std::string_view label, bool enabled) {
  return on_gtk_thread<Status>([this, id = std::string(id), label = std::string(label), enabled]() -> Status {
    auto it = tray_items_.find(id);
    // Separators end here too, as they have no id to find them by.
    if (it == tray_items_.end()) return fail("no such tray item");
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), label.c_str());
    gtk_widget_set_sensitive(it->second, enabled);
    return {};
  });
}

// Waits for the launch so that its error text can reach the caller. Success means the handler was
// started, not that it opened the address.
Status GtkHost::open_uri(const std::string& uri) {
  return on_gtk_thread<Status>([uri]() -> Status {
    GError* error = nullptr;
    GAppLaunchContext* context = new_child_launch_context();
    bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
    g_object_unref(context);
    if (!launched) return fail(take_error(error));
    return {};
  });
}

Status GtkHost::notify(const std::string& title, const std::string& body) {
  // Held to the end of the call, so notifications from several threads go out one after another.
  // This runs on the caller's thread and not on the GTK one.
  std::lock_guard lock(notify_mutex_);  // libnotify keeps one connection for the process
  if (!notify_ready_) return fail("no notification service");
  // A server with body markup would read a `<` in the text as a tag, so the body is escaped for
  // it. A server without it would show the escapes literally, so it gets the plain text.
  bool markup = false;
  if (GList* caps = notify_get_server_caps()) {
    for (GList* c = caps; c; c = c->next) markup = markup || g_strcmp0(static_cast<char*>(c->data), "body-markup") == 0;
    // The list and its strings belong to the caller, hence the full free.
    g_list_free_full(caps, g_free);
  }
  std::string shown = markup ? escape_notification_markup(body) : body;
  NotifyNotification* n = notify_notification_new(title.c_str(), shown.c_str(), "brindlemoor-launcher");
  notify_notification_set_app_name(n, std::string(kNotifierName).c_str());
  notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(TRUE));
  GError* error = nullptr;
  bool shown_ok = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown_ok) return fail(take_error(error));
  return {};
}

// Posting keeps quitting_ on the GTK thread, which is why it needs no atomic. With exit(3)
// followed by the window's own exit(0), the second call returns early and run_loop() gives 3.
void GtkHost::exit(int code) {
  post([this, code] {
    if (quitting_) return;  // the first exit request decides the code
    quitting_ = true;
    exit_code_ = code;
    // gtk_main_quit needs a running loop; before that, quitting_ alone makes run_loop() return at
    // once.
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

}  // namespace bm
