// libFuzzer target for the custom-protocol request reader. The input is read
// as a request: the method on the first line, the address on the second,
// "name:value" header lines up to an empty line, then the body. Every request
// comes out as a command whose text is valid UTF-8, or as an answer of status
// 200, 405 or 500 that carries the cross-origin headers; the answer to a
// command encodes into a body that reads back as the same JSON value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/page_channel/page_request.hpp"
#include "shell/page_channel/text_rules.hpp"

namespace {

using namespace tavrino;
using namespace tavrino::shell::page_channel;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string_view take_line(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    PageRequest request;
    request.method = take_line(input);
    request.address = take_line(input);
    while (!input.empty()) {
        const std::string_view line = take_line(input);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        request.headers.push_back(
            {std::string(line.substr(0, colon)), colon == std::string_view::npos
                                                     ? std::string()
                                                     : std::string(line.substr(colon + 1))});
    }
    request.body.assign(input.begin(), input.end());

    const RequestOutcome outcome = read_page_request(request, (size & 1) == 0);
    if (const auto* answer = std::get_if<HttpAnswer>(&outcome)) {
        require(answer->status == 200 || answer->status == 405 || answer->status == 500);
        const std::string* origin = find_header(answer->headers, "Access-Control-Allow-Origin");
        require(origin != nullptr && *origin == "*");
        require(find_header(answer->headers, "Access-Control-Expose-Headers") != nullptr);
        return 0;
    }
    const auto& command = std::get<PageCommand>(outcome);
    require(replace_invalid_utf8(command.command_text) == command.command_text);
    require(request.method == "POST");

    const HttpAnswer refused = encode_answer(Answer::error("Command " + command.command_text));
    const std::string body(refused.body.begin(), refused.body.end());
    const auto read_back = json::parse(body);
    require(read_back && read_back->if_string() != nullptr &&
            *read_back->if_string() == "Command " + command.command_text);
    return 0;
}
