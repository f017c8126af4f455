#pragma once
// The posted-message entry point: a page's text message read into a page
// command, and the scripts that carry answers back into the page.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "shell/page_channel/page_command.hpp"

namespace tavrino::shell::page_channel {

inline constexpr std::string_view INVOKE_KEY_MEMBER = "invokeKey";

// Reads `message` (a JSON object with "cmd", "callback", "error", "payload",
// "invokeKey" and an optional "options"); the error's text is what the
// page's console is shown.
Result<PageCommand> read_posted_message(std::string_view message, const url::Url& page_address);

// "console.error(<text as a JSON string>)".
std::string console_error_script(std::string_view text);

// The script that hands `answer` to the page's callback registered under
// `callback_id` (success) or `error_id` (error).
std::string answer_script(const Answer& answer, std::uint32_t callback_id, std::uint32_t error_id);

}  // namespace tavrino::shell::page_channel
