#include "main/on_second_instance.hpp"

#include <utility>

#include "main/constants.hpp"

namespace tavrino::app {

void on_second_instance_once(shell::ShellHandle& shell, std::vector<std::string>&& arguments,
                             std::string&& working_directory) {
    // Owned here and released unread when the reaction ends.
    const std::vector<std::string> unused_arguments = std::move(arguments);
    const std::string unused_directory = std::move(working_directory);
    const auto window = shell.find_window_by_label(MAIN_WINDOW_LABEL);
    if (!window) return;
    // Errors of both requests are dropped.
    (void)window->unminimize();
    (void)window->set_focus();
}

void on_second_instance(shell::ShellHandle& shell, std::vector<std::string> arguments,
                        std::string working_directory) {
    on_second_instance_once(shell, std::move(arguments), std::move(working_directory));
}

}  // namespace tavrino::app
