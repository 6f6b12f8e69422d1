#pragma once
// The web engine set up for the launcher's one small page rather than for
// browsing: caches and memory limits of a document viewer, and none of the
// browser features the page never uses.
#include <webkit2/webkit2.h>

namespace bm {

// A web context of the launcher's own (the caller owns the reference); the
// memory limits apply to the web and network processes it starts.
WebKitWebContext* new_launcher_web_context();

// The page's settings (the caller owns the reference).
WebKitSettings* new_launcher_web_settings();

}  // namespace bm
