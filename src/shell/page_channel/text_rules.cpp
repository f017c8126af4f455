/*
 * Repairs UTF-8, decodes percent escapes and parses media types, byte by byte and without regard
 * to the locale. The media type parser works by consumption: take_token and skip_blanks shorten
 * the caller's view from the front, so what is left of the text is the parse position. Decoding
 * escapes can produce ill-formed bytes, so a caller that needs valid UTF-8 runs
 * replace_invalid_utf8 after percent_decode.
 */
#include "shell/page_channel/text_rules.hpp"

#include <cstdint>

namespace tavrino::shell::page_channel {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Not 0, which is the value of a real digit; percent_decode tests for >= 0.
    return -1;
}

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The run of token characters at the front of `text`, taken off it.
std::string_view take_token(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && is_token_char(text[n])) ++n;
    const std::string_view token = text.substr(0, n);
    text.remove_prefix(n);
    return token;
}

void skip_blanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

}  // namespace

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    // Only a first estimate: one bad byte grows into the three bytes of U+FFFD.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        // Zero marks a byte that cannot start a sequence: a stray continuation byte, 0xC0, 0xC1,
        // or 0xF5 and above.
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The narrowed ranges shut out overlong forms (after 0xE0 and 0xF0), surrogates (after
            // 0xED) and values above U+10FFFF (after 0xF4).
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // Take the longest well-formed start; a broken sequence is one U+FFFD.
        std::size_t taken = 1;
        if (length != 0) {
            while (taken < length && i + taken < text.size()) {
                const auto next = static_cast<std::uint8_t>(text[i + taken]);
                const std::uint8_t lo = taken == 1 ? low : 0x80;
                const std::uint8_t hi = taken == 1 ? high : 0xBF;
                if (next < lo || next > hi) break;
                ++taken;
            }
        }
        if (length != 0 && taken == length) {
            out.append(text.substr(i, length));
        } else {
            out.append(REPLACEMENT);
        }
        // The byte that broke a sequence is not consumed but read again as a possible start: E2 82
        // 41 gives one U+FFFD, then "A".
        i += taken;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            // Skips the two digits, so a decoded "%" is never decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::string> media_type_essence(std::string_view text) {
    skip_blanks(text);
    const std::string_view type = take_token(text);
    if (type.empty() || text.empty() || text.front() != '/') return std::nullopt;
    text.remove_prefix(1);
    const std::string_view subtype = take_token(text);
    if (subtype.empty()) return std::nullopt;
    skip_blanks(text);
    // Parameters: ; name=value, the value a token or a quoted string.
    while (!text.empty()) {
        if (text.front() != ';') return std::nullopt;
        text.remove_prefix(1);
        skip_blanks(text);
        // A trailing ";" with no parameter behind it is accepted, as in "text/html;".
        if (text.empty()) break;
        if (take_token(text).empty() || text.empty() || text.front() != '=') return std::nullopt;
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '"') {
            std::size_t i = 1;
            // A backslash also skips the character after it, so an escaped quote does not close
            // the string. That skip can carry i past the end, hence the >= in the test for an
            // unclosed string.
            for (; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            if (i >= text.size()) return std::nullopt;
            text.remove_prefix(i + 1);
        } else if (take_token(text).empty()) {
            return std::nullopt;
        }
        skip_blanks(text);
    }
    // Built only after the parameters have parsed, since a malformed one makes the whole media
    // type fail.
    std::string essence;
    for (char c : type) essence.push_back(lower(c));
    essence.push_back('/');
    for (char c : subtype) essence.push_back(lower(c));
    return essence;
}

}  // namespace tavrino::shell::page_channel
