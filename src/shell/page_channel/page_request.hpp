#pragma once
// The custom-protocol entry point: a page's HTTP request to the "ipc"
// protocol read into a page command, and the HTTP answers that go back.

#include <string>
#include <string_view>
#include <variant>

#include "shell/page_channel/page_command.hpp"

namespace tavrino::shell::page_channel {

inline constexpr std::string_view INVOKE_KEY_HEADER = "Shell-Invoke-Key";
inline constexpr std::string_view CALLBACK_HEADER = "Shell-Callback";
inline constexpr std::string_view ERROR_HEADER = "Shell-Error";
inline constexpr std::string_view RESPONSE_KIND_HEADER = "Shell-Response";

struct PageRequest {
    std::string method;
    std::string address;  // e.g. "ipc://localhost/plugin:opener%7Copen_url"
    HeaderList headers;
    Bytes body;
};

struct HttpAnswer {
    int status = 200;
    HeaderList headers;
    Bytes body;
};

// Either the command to decide, or the answer the request gets at once.
using RequestOutcome = std::variant<PageCommand, HttpAnswer>;

// Reads a request; `web_view_alive` tells whether the sending web view still
// exists.
RequestOutcome read_page_request(const PageRequest& request, bool web_view_alive);

// The HTTP form of the decision's answer.
HttpAnswer encode_answer(const Answer& answer);

// The command text of a request address: the path of the parsed address
// without its leading "/", percent-decoded, invalid UTF-8 replaced; empty for
// an address that does not parse.
std::string command_from_address(std::string_view address);

}  // namespace tavrino::shell::page_channel
