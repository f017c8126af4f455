#pragma once
// The program's own icon, as the window shell gives it to its windows.

#include <optional>

#include "platform/icon_image.hpp"

namespace tavrino::platform {

// The executable's icon at the size the system uses for icons (Windows: icon
// group 32512 of its resources at SM_CXICON x SM_CYICON; Linux: the same
// artwork's 32-pixel image compiled into the binary), as RGBA. Nothing when it
// cannot be had; the cause is dropped, since a missing icon is no failure.
std::optional<IconImage> load_executable_icon();

}  // namespace tavrino::platform
