#pragma once

#include "base/error.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::app {

// The set-up step: opens the program's only window, labelled
// MAIN_WINDOW_LABEL, on the application address.
Result<> create_main_window(shell::ShellHandle& shell);

}  // namespace tavrino::app
