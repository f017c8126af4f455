#include "main/decide_navigation.hpp"

#include <array>
#include <string>
#include <utility>

#include "context/app_address.hpp"
#include "shell/extensions/opener.hpp"

namespace tavrino::app {
namespace {

constexpr std::array<std::string_view, 4> HANDED_OVER_SCHEMES{"http", "https", "mailto", "tel"};

// Only web pages of the application host stay in the window: with another
// scheme the same host names something else (on Windows, file: names a
// network share on that host, to which the system sends the user's
// credentials; ms-settings: and search-ms: start programs).
bool stays_in_window(const url::Url& target) {
    if (target.scheme() != "http" && target.scheme() != "https") return false;
    const auto host = url::address_host(target);
    return host && !app_host().empty() && *host == app_host();
}

}  // namespace

std::string_view app_host() {
    // An address without a host would leave the rule comparing with "",
    // which no parsed host with a domain equals; create_main_window fails on
    // an address that does not parse before any navigation.
    static const std::string host = [] {
        const auto address = url::parse_address(context::APP_ADDRESS);
        if (!address) return std::string();
        const auto found = url::address_host(*address);
        return found ? std::string(*found) : std::string();
    }();
    return host;
}

bool may_hand_over(const url::Url& target) {
    for (const std::string_view scheme : HANDED_OVER_SCHEMES)
        if (target.scheme() == scheme) return true;
    return false;
}

bool DecideNavigation::operator()(const url::Url& target) const {
    if (stays_in_window(target)) return true;
    const auto opener = shell_.extension_state<shell::OpenerState>(shell::OPENER_NAME);
    if (opener && may_hand_over(target)) {
        // The outcome never changes the answer.
        (void)shell::open_in_default_browser(*opener, std::string(target.href()));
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
