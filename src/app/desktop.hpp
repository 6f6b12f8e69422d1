#pragma once
// Reaching the desktop from the page: folders of the game in the file manager,
// web links in the browser, the main window, native notifications.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/host.hpp"
#include "common/io/file_uri.hpp"
#include "common/net/web_link.hpp"
#include "common/result.hpp"

namespace bm {

inline constexpr const char* kOpenGameDirFailed = "Не удалось открыть папку: {}";
inline constexpr const char* kOpenScreenshotsFailed = "Не удалось открыть папку скриншотов: {}";
inline constexpr const char* kOpenCrashReportsFailed = "Не удалось открыть папку крашей: {}";
inline constexpr const char* kOpenLinkFailed = "Не удалось открыть ссылку: {}";
inline constexpr std::string_view kNotifierName = "Brindlemoor Launcher";

// Creates the folder with its parents (a failure there is left to the open to
// report), then hands it to the default handler; the error is `error_text`
// filled with the handler's error.
Status open_folder(Host& host, const std::filesystem::path& folder, bool create, const char* error_text);

// "crash-reports", else "logs" (a file of that name counts), else the game folder.
std::filesystem::path crash_reports_choice(const std::filesystem::path& game_dir);

// A web address is short; a page that sends megabytes is refused.
inline constexpr size_t kMaxLinkBytes = 8u << 10;
inline constexpr const char* kLinkTooLong = "Ссылка слишком длинная (больше 8192 байт)";
// Title and body of a notification are each cut to this, on a character boundary.
inline constexpr size_t kMaxNotificationBytes = 4u << 10;

// Opens a link that is_openable_link accepts, of at most kMaxLinkBytes.
Status open_external_url(Host& host, std::string_view url);

// Shows a notification with title and body cut to kMaxNotificationBytes.
Status notify_cut(Host& host, std::string_view title, std::string_view body);

// Shows the window and gives it the focus; missing or failing, never an error.
// A minimised window stays minimised.
void show_main_window(Host& host);

// The body of a notification in the desktop's markup: & < > " ' as entities,
// so the player sees exactly the characters that were sent.
std::string escape_notification_markup(std::string_view text);

}  // namespace bm
