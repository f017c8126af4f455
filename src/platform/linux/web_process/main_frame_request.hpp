#pragma once
// Which requests a page's web process sends are its main frame's document
// navigations.

#include <optional>
#include <string_view>

namespace tavrino::platform::gtk::web_process {

struct RequestFacts {
    // The request's Sec-Fetch-Dest header, when it has one: the engine sets
    // it on requests to trustworthy addresses ("document" for the main
    // frame's navigations, "iframe" for a frame's, other values for
    // sub-resources). The page cannot set it.
    std::optional<std::string_view> fetch_destination;
    std::string_view target;
    // The address whose response redirected to `target`, for a redirect hop.
    std::optional<std::string_view> redirected_from;
    // The page's address as the web process holds it: the main frame's
    // provisional address once its navigation has started.
    std::string_view page_address;
};

// Without the header (addresses that are not trustworthy, such as plain http
// to another host, and schemes without requests: mailto, data, about, blob),
// a navigation of the main frame is the one whose target (or, for a redirect
// hop, whose previous hop) is the page's provisional address; a frame's
// request never is, except for a frame on the page's own address, which the
// navigation rule lets through.
constexpr bool is_main_frame_navigation(const RequestFacts& facts) {
    if (facts.fetch_destination) return *facts.fetch_destination == "document";
    if (facts.target == facts.page_address) return true;
    return facts.redirected_from && *facts.redirected_from == facts.page_address;
}

}  // namespace tavrino::platform::gtk::web_process
