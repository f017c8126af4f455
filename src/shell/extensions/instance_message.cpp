/*
 * Turns a launch's directory and arguments into one text and back, and derives the names built on
 * the application identifier. Both directions rest on one UTF-8 scanner that measures the sequence
 * at the front of a text: the validity check stops at its first failure, while the repairing copy
 * puts in a replacement and goes on behind the bad bytes.
 */
#include "shell/extensions/instance_message.hpp"

#include <algorithm>
#include <optional>

namespace tavrino::shell {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `text`, or nothing;
// `consumed` is then the length of the maximal ill-formed subpart (at least 1).
std::optional<std::size_t> sequence_length(std::string_view text, std::size_t& consumed) {
    // The cast keeps bytes from 0x80 up positive where char is signed; the range tests below need
    // that. `text` must not be empty, as byte 0 is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t extra = 0;
    // These bounds hold for the second byte only, the one place where a lead byte can narrow the
    // usual 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; they fall
    // to the last branch, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        if (i >= text.size()) return std::nullopt;
        const unsigned char next = byte(i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return std::nullopt;
        // Counts the bytes accepted so far, so a failure on the next one leaves that byte to be
        // read afresh. E2 82 41 fails at 41 with 2 consumed and is repaired to one U+FFFD followed
        // by "A".
        consumed = i + 1;
    }
    return extra + 1;
}

}  // namespace

InstanceNames instance_names(std::string_view app_identifier) {
    const std::string base(app_identifier);
    return InstanceNames{base + std::string(MUTEX_SUFFIX), base + std::string(MESSAGE_CLASS_SUFFIX),
                         base + std::string(MESSAGE_WINDOW_SUFFIX)};
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t consumed = 0;
        const auto length = sequence_length(text, consumed);
        if (!length) return false;
        text.remove_prefix(*length);
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t consumed = 0;
        if (const auto length = sequence_length(text, consumed)) {
            out.append(text.substr(0, *length));
            text.remove_prefix(*length);
        } else {
            out.append(REPLACEMENT_CHARACTER);
            // `consumed` is at least 1, so the loop ends on any input.
            text.remove_prefix(consumed);
        }
    }
    return out;
}

std::string encode_instance_message(std::string_view working_directory,
                                    std::span<const std::string> arguments) {
    std::string text =
        is_valid_utf8(working_directory) ? std::string(working_directory) : std::string();
    text.push_back(INSTANCE_FIELD_SEPARATOR);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The separator behind the directory already stands, so the first argument adds none:
        // directory "d" with x and y gives "d|x|y" and the zero byte.
        if (i > 0) text.push_back(INSTANCE_FIELD_SEPARATOR);
        text += to_valid_utf8(arguments[i]);
    }
    text.push_back('\0');
    return text;
}

InstanceMessage decode_instance_message(std::span<const std::byte> data) {
    const auto* first = reinterpret_cast<const char*>(data.data());
    std::string_view bytes(first, data.size());
    // Without a zero byte find gives npos, which min brings down to the full size.
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));

    // Split before decoding: "|" never belongs to an ill-formed sequence, so
    // each piece is decoded on its own and copied once, into its own text.
    InstanceMessage message;
    const std::size_t end_of_directory = bytes.find(INSTANCE_FIELD_SEPARATOR);
    message.working_directory = to_valid_utf8(bytes.substr(0, end_of_directory));
    if (end_of_directory == std::string_view::npos) return message;
    bytes.remove_prefix(end_of_directory + 1);
    // One more piece than separators remain: "a||b" has two and gives "a", "" and "b".
    message.arguments.reserve(
        static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), INSTANCE_FIELD_SEPARATOR)) +
        1);
    for (;;) {
        const std::size_t end = bytes.find(INSTANCE_FIELD_SEPARATOR);
        message.arguments.push_back(to_valid_utf8(bytes.substr(0, end)));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return message;
}

}  // namespace tavrino::shell
