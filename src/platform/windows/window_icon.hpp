#pragma once
// A window icon made from an RGBA image.

#include "base/error.hpp"
#include "platform/icon_image.hpp"
#include "platform/windows/handles.hpp"

namespace tavrino::platform::windows {

Result<unique_hicon> create_window_icon(const IconImage& image);

}  // namespace tavrino::platform::windows
