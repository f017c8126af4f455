/*
 * Checks a window label in one pass: each UTF-8 sequence is decoded strictly, then the code point
 * must be one of four punctuation marks or lie in a sorted table of ranges. The first bad sequence
 * or character ends the check.
 */
#include "shell/window_label.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tavrino::shell {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Ranges are inclusive and must be ascending and disjoint, or the binary search below misses
// characters.
constexpr Range LETTERS_AND_NUMBERS[] = {
#include "shell/label_chars.inc"
};

bool is_letter_or_number(char32_t c) {
    // Finds the first range starting after `c`; the one before it is the sole candidate. With
    // ranges 0x30-0x39 and 0x41-0x5A, 0x40 lands on the first and fails, being above 0x39.
    const auto it = std::ranges::upper_bound(LETTERS_AND_NUMBERS, c, {}, &Range::first);
    return it != std::begin(LETTERS_AND_NUMBERS) && c <= std::prev(it)->last;
}

// Decodes one UTF-8 sequence at `pos`, rejecting overlong forms, surrogates
// and code points beyond U+10FFFF.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - pos < static_cast<std::size_t>(length)) return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms: C1 81 decodes to 0x41, below 0x80, and is refused, while C3 A9
    // gives 0xE9 and passes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += static_cast<std::size_t>(length);
    return cp;
}

}  // namespace

bool is_valid_window_label(std::string_view label) {
    if (label.empty()) return false;
    for (std::size_t pos = 0; pos < label.size();) {
        const auto cp = next_code_point(label, pos);
        if (!cp) return false;
        if (*cp == '-' || *cp == '/' || *cp == ':' || *cp == '_') continue;
        if (!is_letter_or_number(*cp)) return false;
    }
    return true;
}

}  // namespace tavrino::shell
