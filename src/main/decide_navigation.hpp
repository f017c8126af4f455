#pragma once
// The main window's navigation rule: top-level http and https navigations
// stay in the window on the application host; every other address is refused
// there, and web, mail and telephone addresses are handed to the system's
// default handler.

#include <string_view>

#include "shell/shell_handle.hpp"
#include "url/url.hpp"

namespace tavrino::app {

// The host of APP_ADDRESS as the URL parser yields it, computed once.
std::string_view app_host();

// Whether a refused address may go to the system: only these schemes ("http",
// "https", "mailto", "tel"); any other could start a program of the page's
// choosing.
bool may_hand_over(const url::Url& target);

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
