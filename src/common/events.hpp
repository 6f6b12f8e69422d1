#pragma once
// The names of the events the page listens to.
#include <string_view>

namespace bm::events {

inline constexpr std::string_view kLaunchProgress = "launch-progress";
inline constexpr std::string_view kGameLog = "game-log";
inline constexpr std::string_view kGameExit = "game-exit";
inline constexpr std::string_view kTrayLaunch = "tray-launch";
inline constexpr std::string_view kUpdateProgress = "update-progress";

}  // namespace bm::events
