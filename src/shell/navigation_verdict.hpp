#pragma once
// What the main window's rule makes of a top-level navigation: web pages of
// the application host stay in the window; every other address is refused
// there, and only web, mail and telephone addresses may then go on to the
// system's default handler.

#include <cstdint>
#include <string_view>

#include "url/url.hpp"

namespace tavrino::shell {

enum class NavigationVerdict : std::uint8_t {
    proceed,               // the navigation goes on in the window
    refuse_and_hand_over,  // refused; the address goes to the system
    refuse,                // refused; handed to nobody
};

// `app_host` is the application's host as the URL parser yields it, compared
// byte for byte with the target's; an empty one keeps nothing in the window.
// Only the schemes "http", "https", "mailto" and "tel" are handed over: any
// other could start a program of the page's choosing.
NavigationVerdict navigation_verdict(const url::Url& target, std::string_view app_host);

}  // namespace tavrino::shell
