#pragma once
// Tables generated at build time (cmake/modules/embedded_assets.cmake).
#include <span>

#include "app/app_config.hpp"

namespace bm::embedded {

// Every file of the front end's build output.
const AssetTable& frontend_assets();

// The application's own icons, as PNG files.
std::span<const unsigned char> window_icon_png();
std::span<const unsigned char> tray_icon_png();

}  // namespace bm::embedded
