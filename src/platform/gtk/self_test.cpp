#include "platform/gtk/self_test.hpp"

#include <iostream>
#include <regex>

#include "common/thread/worker.hpp"
#include "platform/gtk/gtk_host.hpp"

namespace bm {

namespace {

// Ids from 900000 up mark the probe's own commands, so replies to the page's lower ids are passed
// on without being counted. The getter hands out the wrapper while the setter swaps just the inner
// receiver, which keeps the wrapper in place whenever the page installs its own. The navigation
// attempt sits in a zero timeout so that it runs after the commands are posted.
constexpr const char* kProbe = R"JS(
(() => {
  const t = window.__bmSelfTest = { replies: [], events: [], violations: [], inlineRan: false };
  // The page's scripts may install their receiver after this probe: keep
  // seeing every delivery and pass it on to whichever receiver the page set.
  let page = window.__bmReceive;
  const seen = (text) => {
    const m = JSON.parse(text);
    if (m.kind === 'reply' && m.id >= 900000) t.replies.push(m);
    if (m.kind === 'event' && (m.event === 'selftest-event' || m.event === 'tray-launch')) t.events.push(m);
    if (typeof page === 'function') page(text);
  };
  Object.defineProperty(window, '__bmReceive', { configurable: true, get: () => seen, set: (f) => { page = f; } });
  document.addEventListener('securitypolicyviolation', (e) => t.violations.push(e.violatedDirective));
  const s = document.createElement('script');
  s.textContent = 'window.__bmSelfTest.inlineRan = true;';
  document.head.appendChild(s);
  const style = document.querySelector('style');
  t.styleNonce = style ? style.nonce : null;
  t.title = document.title;
  t.href = location.href;
  t.popupOpened = window.open('https://example.org/') !== null;
  setTimeout(() => { location.href = 'https://example.org/'; }, 0);
  const post = (m) => window.webkit.messageHandlers.bridge.postMessage(JSON.stringify(m));
  post({ id: 900001, cmd: 'get_launcher_state', args: {} });
  post({ id: 900002, cmd: 'no_such_command', args: {} });
  post({ id: 900003, cmd: 'send_native_notification', args: { title: 'Brindlemoor', body: 'Steve & <Alex>' } });
  // No click leads here: the host's clipboard takes the text all the same.
  window.webkit.messageHandlers.clipboard.postMessage('https://brindlemoor.example/s/1.webp')
    .then((v) => { t.clipboard = v; }, (e) => { t.clipboard = String(e); });
  return true;
})()
)JS";

// Without a probe record this gives the text "null", which parses to a non-object, so the poll
// counts as incomplete and is repeated.
constexpr const char* kCollect = "JSON.stringify(window.__bmSelfTest || null)";

// Bounds that only end a probe that would otherwise hang; a loaded machine may
// need tens of seconds to start the web process, so they sit just below the
// smoke test's own 90 s limit.
constexpr guint kGiveUpSeconds = 80;
constexpr guint kPollMs = 100;
// 700 waits of 100 ms make about 70 s, under the 80 s timer, so a page that stays incomplete is
// normally reported with its last record instead of null.
constexpr int kMaxPolls = 700;

std::string style_nonce_of(const std::string& policy) {
  std::smatch m;
  // [^;]* keeps the match inside the style-src directive: "default-src 'self'; style-src
  // 'nonce-42'" gives 42, while a nonce in script-src alone gives the empty string, which finish()
  // counts as a failure.
  static const std::regex re("style-src[^;]*'nonce-([0-9]+)'");
  return std::regex_search(policy, m, re) ? m[1].str() : "";
}

}  // namespace

SelfTest::SelfTest(GtkHost& host) : host_(host) {
  // Never hang a test run: report whatever there is after the bound.
  g_timeout_add_seconds(
      kGiveUpSeconds,
      +[](gpointer self) -> gboolean {
        // The null page makes the verdict false and the exit code 1. After an earlier finish()
        // this does nothing.
        static_cast<SelfTest*>(self)->finish(nullptr);
        return G_SOURCE_REMOVE;
      },
      this);
}

void SelfTest::served(const std::string& path, const ServedAsset& answer) {
  json::Ordered entry;
  entry["path"] = path;
  entry["status"] = answer.status;
  entry["contentType"] = answer.content_type;
  entry["policy"] = answer.security_policy ? json::Ordered(*answer.security_policy) : json::Ordered(nullptr);
  // Copied before the entry is moved into the list below; if the index is served again, the latest
  // answer is the one judged.
  if (path == "/index.html") index_ = entry;
  served_.push_back(std::move(entry));
}

void SelfTest::page_called(const std::string& command) { calls_.push_back(command); }

void SelfTest::window_mapped() { window_shown_ = true; }

void SelfTest::page_loaded() {
  if (probing_) return;
  probing_ = true;
  webkit_web_view_evaluate_javascript(
      host_.view_, kProbe, -1, nullptr, nullptr, nullptr,
      +[](GObject*, GAsyncResult*, gpointer self_ptr) {
        auto* self = static_cast<SelfTest*>(self_ptr);
        // From another thread, as the game's events come.
        GtkHost* host = &self->host_;
        (void)start_detached([host] { host->emit("selftest-event", {{"n", 1}}); });
        self->activate_tray_item("tray_play");  // as the player's click: window to the front, "tray-launch"
        self->schedule_poll();
      },
      this);
}

void SelfTest::schedule_poll() {
  g_timeout_add(
      kPollMs,
      +[](gpointer self) -> gboolean {
        static_cast<SelfTest*>(self)->poll();
        return G_SOURCE_REMOVE;
      },
      this);
}

void SelfTest::poll() {
  // Returning without rescheduling ends the chain; if the view is gone, the timer set in the
  // constructor still produces the report.
  if (finished_ || !host_.view_) return;
  webkit_web_view_evaluate_javascript(
      host_.view_, kCollect, -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self_ptr) {
        auto* self = static_cast<SelfTest*>(self_ptr);
        json::Ordered page;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          char* text = jsc_value_to_string(v);
          // Exceptions are off: unparsable text gives a discarded value, which is no object and so
          // reads as incomplete.
          page = json::Ordered::parse(text ? text : "null", nullptr, false);
          g_free(text);
          g_object_unref(v);
        }
        // The policy's violation report comes as its own task, possibly after the replies.
        bool complete = page.is_object() && page["replies"].size() >= 3 && page["events"].size() >= 2 &&
                        !page["violations"].empty() && page.contains("clipboard") && self->window_shown_;
        // The counter grows just for incomplete polls, and the 701st of them finishes with
        // whatever has arrived.
        if (complete || ++self->polls_ > kMaxPolls) {
          self->finish(page);
          return;
        }
        self->schedule_poll();
      },
      this);
}

void SelfTest::finish(const json::Ordered& page) {
  if (finished_) return;
  // Set before the work below because waiting for the clipboard runs the main loop, where the
  // timeout or a poll may call finish() again.
  finished_ = true;
  json::Ordered report;
  report["index"] = index_;
  report["served"] = served_;
  report["pageCalls"] = calls_;
  report["windowShown"] = window_shown_;
  report["page"] = page;
  report["stillOnAppOrigin"] = host_.view_ && is_app_origin_uri(webkit_web_view_get_uri(host_.view_));
  report["trayItems"] = host_.tray_items_.size();
  gchar* copied = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  report["clipboardText"] = copied ? json::Ordered(copied) : json::Ordered(nullptr);
  g_free(copied);
  int width = 0, height = 0;
  if (host_.window_) gtk_window_get_size(GTK_WINDOW(host_.window_), &width, &height);
  report["windowSize"] = {width, height};

  // These type checks come first so that the nonce is extracted from a policy that is a string and
  // the page is indexed as an object. Clipboard text, tray count and violations are reported
  // without entering the verdict.
  bool ok = index_.is_object() && index_["status"] == 200 && index_["policy"].is_string() && page.is_object();
  if (ok) {
    std::string nonce = style_nonce_of(index_["policy"].get<std::string>());
    ok = !nonce.empty() && page["styleNonce"] == nonce && page["inlineRan"] == false &&
         page["popupOpened"] == false && page["replies"].size() >= 3 && page["events"].size() >= 2 && window_shown_ &&
         report["stillOnAppOrigin"] == true;
  }
  report["ok"] = ok;
  std::cout << json::dump_compact(report) << std::endl;
  // Ending through the tray's "Выйти" shows that its click ends the application with 0.
  if (!ok || !activate_tray_item("tray_quit")) host_.exit(ok ? 0 : 1);
}

// Returns false for an unknown id, which lets finish() fall back to exiting the host directly.
bool SelfTest::activate_tray_item(const char* id) {
  auto it = host_.tray_items_.find(id);
  if (it == host_.tray_items_.end()) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
  return true;
}

}  // namespace bm
