#pragma once
// The desktop host: a GTK 3 window with a WebKitGTK web view that shows the
// embedded page from the app's own scheme, the page bridge, a tray icon
// (AppIndicator) and libnotify notifications. Every GTK call runs on the GTK
// thread; other threads hand their work over (window changes without waiting).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "app/host.hpp"
#include "app/shell.hpp"

namespace bm {

struct SelfTest;
class PageDriver;

class GtkHost : public Host, public Shell {
 public:
  GtkHost();
  ~GtkHost() override;

  // The framework's part of start-up: GTK, the scheme, the hidden window and its page.
  Status build(const AppContext& ctx, std::function<void(Call)> on_call,
               std::function<void(std::string_view)> on_tray) override;
  void when_loop_started(std::function<void()> hook) override;
  int run_loop() override;

  // Test-only: reports the page's round trips and ends the application.
  void enable_self_test();
  // Test-only: a test drives the page through standard input (page_driver.hpp).
  void enable_page_driver();

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool window_exists() override;
  Status show_window() override;
  Status hide_window() override;
  Status unminimize_window() override;
  Status focus_window() override;
  Result<bool> window_visible() override;
  Result<bool> window_shown_before() override;
  Status create_tray(const std::vector<TrayItem>& items) override;
  Status set_tray_item(std::string_view id, std::string_view label, bool enabled) override;
  Status open_uri(const std::string& uri) override;
  Status notify(const std::string& title, const std::string& body) override;
  void exit(int code) override;

  // Runs `job` on the GTK thread: at once when called there, else queued.
  void post(std::function<void()> job);
  // Runs `job` on the GTK thread and waits for its answer.
  template <class T>
  T on_gtk_thread(std::function<T()> job);

  // Hands one JSON text to the page's window.__bmReceive, as data.
  void deliver_to_page(std::string text);

 private:
  friend struct SelfTest;
  friend class PageDriver;
  std::thread::id gtk_thread_;
  const AppContext* ctx_ = nullptr;
  std::function<void(Call)> on_call_;
  std::function<void(std::string_view)> on_tray_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> tray_items_;
  std::mutex notify_mutex_;
  bool notify_ready_ = false;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> window_alive_{false};    // mirrors of the window, readable from any thread
  std::atomic<bool> window_visible_{false};
  std::atomic<bool> window_shown_before_{false};
  bool quitting_ = false;
  SelfTest* self_test_ = nullptr;
  PageDriver* page_driver_ = nullptr;

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_clipboard_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  Status window_op(void (*op)(GtkWidget*));
  void handle_page_message(const std::string& text);
  void reply(const json::Json& id, CommandResult result);
};

}  // namespace bm
