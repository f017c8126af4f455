// libFuzzer target for the instance message. Any bytes decode without a
// fault into valid UTF-8 pieces free of "|" and zero bytes, and what was
// decoded encodes and decodes back to itself. The input split at its zero
// bytes, taken as a working directory and arguments, encodes into valid
// UTF-8 with exactly one zero byte, at the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/extensions/instance_message.hpp"

namespace {

using namespace tavrino::shell;

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_clean_piece(std::string_view piece) {
    return is_valid_utf8(piece) && piece.find(INSTANCE_FIELD_SEPARATOR) == std::string_view::npos &&
           piece.find('\0') == std::string_view::npos;
}

InstanceMessage decode(std::string_view bytes) {
    return decode_instance_message(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const InstanceMessage message = decode(input);
    require(is_clean_piece(message.working_directory));
    for (const std::string& argument : message.arguments) require(is_clean_piece(argument));
    const std::string again = encode_instance_message(message.working_directory, message.arguments);
    InstanceMessage expected = message;
    if (expected.arguments.empty()) expected.arguments.emplace_back();  // "dir|" at least
    require(decode(again) == expected);

    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('\0', start);
        fields.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string encoded =
        encode_instance_message(fields.front(), std::span(fields).subspan(1));
    require(!encoded.empty() && encoded.back() == '\0');
    const std::string_view text(encoded.data(), encoded.size() - 1);
    require(text.find('\0') == std::string_view::npos && is_valid_utf8(text));
    return 0;
}
