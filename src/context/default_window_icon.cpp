#include "context/app_context.hpp"

namespace tavrino::context {

// The executable carries no icon resource yet, so every window keeps the
// system's default icon.
std::optional<IconImage> load_default_window_icon() { return std::nullopt; }

}  // namespace tavrino::context
