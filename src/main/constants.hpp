#pragma once
// The application shell's constants.

#include <cstddef>
#include <string_view>

#include "base/logical_size.hpp"

namespace tavrino::app {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "principale";
inline constexpr std::string_view WINDOW_TITLE = "Tavrino \u00b7 KUV Dorvane";

inline constexpr LogicalSize MAIN_WINDOW_CONTENT_SIZE{1280, 860};
inline constexpr LogicalSize MAIN_WINDOW_MIN_CONTENT_SIZE{420, 600};

// Reserved for the context thread's stack, not committed up front.
inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = std::size_t{8} << 20;

inline constexpr std::string_view STARTUP_FAILURE_MESSAGE = "impossible de démarrer Tavrino KUV";

}  // namespace tavrino::app
