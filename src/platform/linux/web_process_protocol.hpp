#pragma once
// What the program and its web-process extension agree on: where the
// extension lives, the names of their messages and the form of a navigation
// question.
//
// The extension sends the program one end of a socket pair when it starts
// (NAVIGATION_CHANNEL_MESSAGE). On it, for each main-frame navigation before
// its request is sent, it writes a question (QuestionHeader, then the
// target's text) and waits for the one-byte answer: PROCEED or anything else
// to cancel. A closed channel cancels. A cancelled navigation's request is
// turned to REFUSED_ADDRESS, which nothing serves: the navigation fails
// there without a request leaving the process, and the page stays. (A
// request stopped outright leaves the page's document halted.)

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrino::platform::gtk::web_process {

// Beside the program: <program folder>/web-process/tavrino-web-process.so.
inline constexpr std::string_view EXTENSION_FOLDER = "web-process";
inline constexpr std::string_view EXTENSION_FILE = "tavrino-web-process.so";
inline constexpr const char* EXTENSION_ENTRY = "webkit_web_extension_initialize_with_user_data";

// Extension to web context: the channel, one descriptor, no parameters.
inline constexpr const char* NAVIGATION_CHANNEL_MESSAGE = "tavrino.navigation-channel";
// Page to web view: "(ss)", the posted text and the address of the document
// that posted it; the reply is "s", a script run in that document (empty:
// nothing to run).
inline constexpr const char* POSTED_MESSAGE = "tavrino.posted";

struct QuestionHeader {
    std::uint64_t page_id;
    std::uint32_t target_length;
    std::uint32_t reserved;
};
static_assert(sizeof(QuestionHeader) == 16);

// Longer targets are cancelled without a question.
inline constexpr std::size_t MAX_TARGET_LENGTH = std::size_t{4} << 20;

inline constexpr const char* REFUSED_ADDRESS = "tavrino-refused:";

inline constexpr std::uint8_t PROCEED = 1;
inline constexpr std::uint8_t CANCEL = 0;

}  // namespace tavrino::platform::gtk::web_process
