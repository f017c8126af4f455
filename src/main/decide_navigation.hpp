#pragma once
// The main window's navigation rule: shell::navigation_verdict on the
// application host, with the hand-off of refused web, mail and telephone
// addresses to the system's default handler through the opener.

#include <string_view>

#include "shell/shell_handle.hpp"
#include "url/url.hpp"

namespace tavrino::app {

// The host of APP_ADDRESS as the URL parser yields it, computed once.
std::string_view app_host();

// The rule, owning its one clone of the running application's handle.
class DecideNavigation {
public:
    explicit DecideNavigation(shell::ShellHandle shell) : shell_(std::move(shell)) {}

    // true: the navigation to `target` proceeds in the window.
    bool operator()(const url::Url& target) const;

private:
    shell::ShellHandle shell_;
};

// The repeatable entry, once per navigation.
bool decide_navigation(const DecideNavigation& rule, const url::Url& target);

// The one-shot entry: decides, then releases the rule and its handle.
bool decide_navigation_once(DecideNavigation rule, const url::Url& target);

}  // namespace tavrino::app
