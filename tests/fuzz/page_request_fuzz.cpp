// libFuzzer target for the custom-protocol request reader. The input's first
// byte tells whether the sending web view is alive (its lowest bit); the rest
// is read as a request: the method on the first line, the address on the
// second, "name:value" header lines up to an empty line, then the body. Every
// request comes out as a command or as an answer of status 200, 405 or 500
// that carries the cross-origin headers. A command is the request's own: a
// POST from a live web view, its callback and error ids, invoke key and
// payload those the request sent, its text valid UTF-8; its answer encodes
// into a body that reads back as the payload.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

// The number a request's id header holds, read on its own: decimal digits
// after at most one "+", within 32 bits.
std::optional<std::uint32_t> id_header(const PageRequest& request, std::string_view name) {
    const std::string* value = find_header(request.headers, name);
    if (value == nullptr) return std::nullopt;
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return number;
}

std::string as_text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool web_view_alive = (data[0] & 1) != 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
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

    const RequestOutcome outcome = read_page_request(request, web_view_alive);
    if (const auto* answer = std::get_if<HttpAnswer>(&outcome)) {
        require(answer->status == 200 || answer->status == 405 || answer->status == 500);
        const std::string* origin = find_header(answer->headers, "Access-Control-Allow-Origin");
        require(origin != nullptr && *origin == "*");
        require(find_header(answer->headers, "Access-Control-Expose-Headers") != nullptr);
        return 0;
    }
    const auto& command = std::get<PageCommand>(outcome);
    require(request.method == "POST" && web_view_alive);
    require(replace_invalid_utf8(command.command_text) == command.command_text);
    require(id_header(request, CALLBACK_HEADER) == command.callback_id);
    require(id_header(request, ERROR_HEADER) == command.error_id);
    const std::string* key = find_header(request.headers, INVOKE_KEY_HEADER);
    require(key != nullptr && *key == command.presented_key);

    // The payload is the body: its bytes as they came, or the JSON value
    // they hold (an empty body being the empty object).
    const HttpAnswer delivered = encode_answer(Answer::success(command.payload));
    const std::string* kind = find_header(delivered.headers, RESPONSE_KIND_HEADER);
    require(kind != nullptr && *kind == "ok");
    if (const auto* bytes = std::get_if<Bytes>(&command.payload)) {
        require(*bytes == request.body && delivered.body == request.body);
    } else {
        const json::Value& value = std::get<json::Value>(command.payload);
        if (request.body.empty()) {
            const auto* object = value.if_object();
            require(object != nullptr && object->empty());
        } else {
            require(json::parse(as_text(request.body)) == value);
        }
        require(json::parse(as_text(delivered.body)) == value);
    }

    const HttpAnswer refused = encode_answer(Answer::error("Command " + command.command_text));
    const std::string* refused_kind = find_header(refused.headers, RESPONSE_KIND_HEADER);
    require(refused_kind != nullptr && *refused_kind == "error");
    const auto read_back = json::parse(as_text(refused.body));
    require(read_back && read_back->if_string() != nullptr &&
            *read_back->if_string() == "Command " + command.command_text);
    return 0;
}
