#pragma once
// The steps of the executable-icon loader, each on handles given to it, so
// that tests can hand them modules and icons of their own.

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/icon_image.hpp"

namespace tavrino::platform::windows {

// The icon group that holds the program's icon.
inline constexpr WORD APP_ICON_RESOURCE_ID = 32512;
// The side used when the system's icon metric is 0 or negative.
inline constexpr std::uint32_t FALLBACK_ICON_SIZE = 32;

// One side of the icon size from its system metric.
constexpr std::uint32_t icon_side(int metric) {
    return metric > 0 ? static_cast<std::uint32_t>(metric) : FALLBACK_ICON_SIZE;
}

// Icon group APP_ICON_RESOURCE_ID of `module` at width x height; nothing when
// the module is null or any step fails.
std::optional<IconImage> load_module_icon(HMODULE module, std::uint32_t width,
                                          std::uint32_t height);

// The pixels of `icon` read as a width x height image. The icon stays the
// caller's; everything else made here is released before returning.
std::optional<IconImage> read_icon_image(HICON icon, std::uint32_t width, std::uint32_t height);

}  // namespace tavrino::platform::windows
