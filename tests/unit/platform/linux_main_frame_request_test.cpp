// Which requests of a web process are its main frame's navigations.

#include <gtest/gtest.h>

#include "platform/linux/web_process/main_frame_request.hpp"

namespace tavrino::platform::gtk::web_process {
namespace {

// Runs a table of request facts through is_main_frame_navigation and compares each answer with the
// row's flag. Rows whose first value is filled expect true for document and false for iframe,
// script and empty. Rows that leave it out expect true when the last address equals the third, or
// the second where there is no third.
struct Case {
    const char* what;
    // Filled by position in the table, so the values must keep the order in which RequestFacts
    // declares its members.
    RequestFacts facts;
    bool main_frame;
};

TEST(MainFrameRequest, TellsTheMainFramesNavigationsFromEverythingElse) {
    constexpr std::string_view PAGE = "https://app.example/";
    const Case cases[] = {
        {"main frame, trustworthy",
         {"document", "https://other.example/x", {}, "https://other.example/x"},
         true},
        {"main frame redirect hop",
         {"document", "https://other.example/", "https://app.example/r", "https://app.example/r"},
         true},
        {"frame on another host", {"iframe", "https://other.example/", {}, PAGE}, false},
        // A frame on the page's own address still says iframe.
        {"frame on the page's address", {"iframe", PAGE, {}, PAGE}, false},
        {"sub-resource", {"script", "https://other.example/a.js", {}, PAGE}, false},
        {"fetch", {"empty", "https://other.example/api", {}, PAGE}, false},
        // No header: plain http, and schemes without requests.
        {"main frame, plain http", {{}, "http://192.0.2.1/", {}, "http://192.0.2.1/"}, true},
        {"main frame, plain http redirect",
         {{}, "http://192.0.2.1/b", "http://192.0.2.1/a", "http://192.0.2.1/a"},
         true},
        {"main frame mailto", {{}, "mailto:a@example.com", {}, "mailto:a@example.com"}, true},
        {"main frame data", {{}, "data:text/html,x", {}, "data:text/html,x"}, true},
        {"frame mailto", {{}, "mailto:a@example.com", {}, PAGE}, false},
        {"frame srcdoc", {{}, "about:srcdoc", {}, PAGE}, false},
        {"frame data", {{}, "data:text/html,x", {}, PAGE}, false},
        {"frame blob", {{}, "blob:https://app.example/1-2", {}, PAGE}, false},
        {"frame plain http", {{}, "http://192.0.2.1/", {}, PAGE}, false},
        {"frame plain http redirect",
         {{}, "http://192.0.2.1/b", "http://192.0.2.1/a", PAGE},
         false},
    };
    // EXPECT lets the later rows run after a failure, and the text tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(is_main_frame_navigation(c.facts), c.main_frame) << c.what;
}

}  // namespace
}  // namespace tavrino::platform::gtk::web_process
