#include "context/app_context.hpp"
#include "platform/executable_icon.hpp"

namespace tavrino::context {

// Whatever keeps the icon from being read leaves it absent; building goes on.
std::optional<IconImage> load_default_window_icon() {
    return platform::load_executable_icon();
}

}  // namespace tavrino::context
