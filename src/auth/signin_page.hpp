#pragma once
// The small page the loopback listener shows the browser after the callback.
#include <string>
#include <string_view>

namespace bm::auth {

enum class PageOutcome { Success, Failure };

// "light" or "dark" when the setting is exactly that, otherwise "system".
std::string page_theme(std::string_view theme_setting);

// Fills the page template. Every text put into it is one of the listener's
// fixed texts; nothing from the request reaches the page.
std::string render_callback_page(PageOutcome outcome, std::string_view text, std::string_view theme);

// The tab icon (PNG bytes).
std::string_view signin_page_icon();

}  // namespace bm::auth
