#pragma once
// The program's reaction to a second launch handed over by the
// single-instance guard: the main window comes back from the minimised state
// and takes the keyboard focus.

#include <string>
#include <vector>

#include "shell/shell_handle.hpp"

namespace tavrino::app {

// The arguments and the working directory are not used.
void on_second_instance(shell::ShellHandle& shell, std::vector<std::string> arguments,
                        std::string working_directory);

// The same, for a single call that takes the two values over.
void on_second_instance_once(shell::ShellHandle& shell, std::vector<std::string>&& arguments,
                             std::string&& working_directory);

}  // namespace tavrino::app
