/*
 * Parses the target once and shows the same address to the window's rule and then to the extension
 * hooks; the first refusal decides, and without one the navigation proceeds.
 */
#include "shell/navigation_gate.hpp"

namespace tavrino::shell {

std::optional<url::Url> to_navigation_url(std::string_view target) {
    auto parsed = url::parse_address(target);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

bool navigation_gate(ShellHandle& shell, std::string_view label, const NavigationRule& rule,
                     std::string_view target) {
    const auto address = to_navigation_url(target);
    if (!address) return true;
    if (rule && !rule(*address)) return false;
    // Before the window is registered under its label the hooks are skipped.
    const auto window = shell.find_window_by_label(label);
    if (!window) return true;
    // Hooks run in list order and stop at a refusal, so a later hook may not see every navigation.
    for (const Extension& extension : shell.state().extensions) {
        if (extension.on_navigation && !extension.on_navigation(*window, *address)) return false;
    }
    return true;
}

}  // namespace tavrino::shell
