#pragma once
// Test-only mode of the desktop binary (BM_DESKTOP_SELFTEST=1): once the page
// has loaded, a probe checks from inside the page that the served policy is in
// force, that a command makes the round trip and that an event arrives; the
// binary prints one JSON report line on standard output and exits (0 when every
// check held). Players never set the variable.
#include <string>
#include <vector>

#include "app/app_config.hpp"
#include "common/json/json_strict.hpp"

namespace bm {

class GtkHost;

struct SelfTest {
  explicit SelfTest(GtkHost& host);

  void served(const std::string& path, const ServedAsset& answer);
  void page_called(const std::string& command);
  void page_loaded();
  void window_mapped();

 private:
  GtkHost& host_;
  json::Ordered served_ = json::Ordered::array();
  json::Ordered index_;
  std::vector<std::string> calls_;
  bool probing_ = false;
  bool window_shown_ = false;
  bool finished_ = false;
  int polls_ = 0;

  bool activate_tray_item(const char* id);
  void schedule_poll();
  void poll();
  void finish(const json::Ordered& page);
};

}  // namespace bm
