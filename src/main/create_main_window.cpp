/*
 * Builds the main window's specification from the constants and the parsed application address,
 * attaches the navigation rule, and asks the shell to create the window. A failed parse or
 * creation is returned to the caller as an error.
 */
#include "main/create_main_window.hpp"

#include "context/app_address.hpp"
#include "main/constants.hpp"
#include "main/decide_navigation.hpp"
#include "shell/web_window.hpp"
#include "url/url.hpp"

namespace tavrino::app {

Result<> create_main_window(shell::ShellHandle& shell) {
    // The rule's own handle, taken first; released with the rule.
    DecideNavigation rule(shell.clone());
    auto address = url::parse_address(context::APP_ADDRESS);
    if (!address) {
        return fail("could not parse the application address `" +
                    std::string(context::APP_ADDRESS) + "`: " + address.error().text);
    }
    auto spec = shell::web_window_spec(std::string(MAIN_WINDOW_LABEL), std::move(*address));
    spec.window_title = std::string(WINDOW_TITLE);
    spec.content_size = MAIN_WINDOW_CONTENT_SIZE;
    spec.min_content_size = {MAIN_WINDOW_MIN_CONTENT_SIZE.width,
                             MAIN_WINDOW_MIN_CONTENT_SIZE.height};
    // The closure takes over the rule and its shell handle, so they live as long as the closure,
    // beyond this function's return.
    spec.navigation_rule = [rule = std::move(rule)](const url::Url& target) {
        return decide_navigation(rule, target);
    };
    auto window = shell::create_web_window(shell, std::move(spec));
    if (!window) return std::unexpected(std::move(window.error()));
    return {};
}

}  // namespace tavrino::app
