#include "main/decide_navigation.hpp"

#include <string>
#include <utility>

#include "context/app_address.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/navigation_verdict.hpp"

namespace tavrino::app {

std::string_view app_host() {
    // An address without a host would leave the rule comparing with "",
    // which keeps nothing in the window; create_main_window fails on an
    // address that does not parse before any navigation.
    static const std::string host = [] {
        const auto address = url::parse_address(context::APP_ADDRESS);
        if (!address) return std::string();
        const auto found = url::address_host(*address);
        return found ? std::string(*found) : std::string();
    }();
    return host;
}

bool DecideNavigation::operator()(const url::Url& target) const {
    switch (shell::navigation_verdict(target, app_host())) {
        case shell::NavigationVerdict::proceed:
            return true;
        case shell::NavigationVerdict::refuse_and_hand_over:
            if (const auto opener =
                    shell_.extension_state<shell::OpenerState>(shell::OPENER_NAME)) {
                // The outcome never changes the answer.
                (void)shell::open_in_default_browser(*opener, std::string(target.href()));
            }
            return false;
        case shell::NavigationVerdict::refuse:
            return false;
    }
    return false;
}

bool decide_navigation(const DecideNavigation& rule, const url::Url& target) {
    return rule(target);
}

bool decide_navigation_once(DecideNavigation rule, const url::Url& target) {
    // Released, with its handle, when this returns.
    const DecideNavigation owned = std::move(rule);
    return decide_navigation(owned, target);
}

}  // namespace tavrino::app
