#pragma once
// The web view's tooltip follows the element under a resting pointer.
#include <webkit2/webkit2.h>

namespace bm {

// WebKit looks for the element under the pointer, and so for its tooltip,
// only when the pointer moves: a button that leaves the page under a resting
// pointer (a reset, a panel change) would keep its tooltip on screen. While
// the view shows a tooltip, this asks again four times a second.
void keep_tooltip_current(WebKitWebView* view);

}  // namespace bm
