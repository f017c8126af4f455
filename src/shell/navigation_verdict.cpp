#include "shell/navigation_verdict.hpp"

#include <algorithm>
#include <array>

namespace tavrino::shell {
namespace {

constexpr std::array<std::string_view, 4> HANDED_OVER_SCHEMES{"http", "https", "mailto", "tel"};

// Only web pages of the application host stay in the window: with another
// scheme the same host names something else (on Windows, file: names a
// network share on that host, to which the system sends the user's
// credentials; ms-settings: and search-ms: start programs).
bool stays_in_window(const url::Url& target, std::string_view app_host) {
    if (target.scheme() != "http" && target.scheme() != "https") return false;
    const auto host = url::address_host(target);
    return host && !app_host.empty() && *host == app_host;
}

}  // namespace

NavigationVerdict navigation_verdict(const url::Url& target, std::string_view app_host) {
    if (stays_in_window(target, app_host)) return NavigationVerdict::proceed;
    if (std::ranges::find(HANDED_OVER_SCHEMES, target.scheme()) != HANDED_OVER_SCHEMES.end())
        return NavigationVerdict::refuse_and_hand_over;
    return NavigationVerdict::refuse;
}

}  // namespace tavrino::shell
