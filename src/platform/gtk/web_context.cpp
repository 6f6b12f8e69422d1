#include "platform/gtk/web_context.hpp"

namespace bm {

namespace {

// The page needs a few tens of megabytes: past the first threshold the web
// process collects garbage and drops caches early instead of growing towards
// a browser's limits; it is never killed for its size.
constexpr guint kMemoryLimitMb = 160;
constexpr double kConservativeThreshold = 0.4;
constexpr double kStrictThreshold = 0.6;
constexpr double kPollIntervalSeconds = 5;

WebKitMemoryPressureSettings* launcher_memory_pressure() {
  WebKitMemoryPressureSettings* s = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(s, kMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(s, kConservativeThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(s, kStrictThreshold);
  webkit_memory_pressure_settings_set_poll_interval(s, kPollIntervalSeconds);
  return s;
}

}  // namespace

WebKitWebContext* new_launcher_web_context() {
  WebKitMemoryPressureSettings* pressure = launcher_memory_pressure();
  webkit_website_data_manager_set_memory_pressure_settings(pressure);  // before any network process starts
  auto* web = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // Every answer of the page comes from the binary itself: nothing is worth
  // keeping in a memory or disk cache.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return web;
}

WebKitSettings* new_launcher_web_settings() {
  return webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", FALSE,
      // One page that never navigates: no back-forward cache; no WebGL or audio.
      "enable-page-cache", FALSE, "enable-webgl", FALSE, "enable-webaudio", FALSE, nullptr);
}

}  // namespace bm
