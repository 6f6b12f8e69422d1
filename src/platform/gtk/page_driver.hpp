#pragma once
// Test-only mode of the desktop binary (BM_DESKTOP_DRIVE=1): a test drives the
// real window's page through standard input and output, one JSON object a line.
//
//   in:  {"id": 1, "js": "return document.title"}   an async function body run in the page
//   out: {"driver": 1, "ok": true, "value": ...}     its value as JSON (or "ok": false, "error")
//   in:  {"id": 2, "origin": true}
//   out: {"driver": 2, "ok": true, "value": [x, y, width, height]}  the web view on the screen
//   in:  {"id": 3, "window": "hide"}                 hides ("hide") or shows ("show") the window
//   out: {"driver": 3, "ok": true, "value": true}
//
// Players never set the variable; it gives nothing that the process's own
// standard input did not already control.
#include <string>

#include <gtk/gtk.h>

namespace bm {

class GtkHost;

class PageDriver {
 public:
  explicit PageDriver(GtkHost& host);

 private:
  GtkHost& host_;
  GIOChannel* input_ = nullptr;
  std::string pending_;

  static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer self);
  void handle(const std::string& line);
  void answer(const std::string& id, bool ok, const std::string& value_or_error);
};

}  // namespace bm
