/*
 * Decoding replaces the output and checks every sequence, while appending adds to the output and
 * checks nothing. Code points handed to utf8_append must therefore already be valid: a surrogate
 * would be written as three bytes that utf8_decode refuses.
 */
#pragma once
// UTF-8 to code points and back, for the non-ASCII road of host parsing.

#include <string>
#include <string_view>

namespace tavrino::url {

// Decodes `in`; false when it is not well-formed UTF-8 (a surrogate, an
// overlong form or a truncated sequence counts as malformed).
inline bool utf8_decode(std::string_view in, std::u32string& out) {
    out.clear();
    // There are never more code points than bytes, so the string does not grow again.
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // 0xc0 and 0xc1 could only start overlong forms, so they fall through to the refusal, as
        // do stray continuation bytes and leads above 0xf4.
        if (b0 >= 0xc2 && b0 <= 0xdf) {
            extra = 1, cp = b0 & 0x1f, min = 0x80;
        } else if (b0 >= 0xe0 && b0 <= 0xef) {
            extra = 2, cp = b0 & 0x0f, min = 0x800;
        } else if (b0 >= 0xf0 && b0 <= 0xf4) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The bytes left include the lead, so they must exceed extra before the loop may index
        // them.
        if (in.size() - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
            if ((b & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            cp = (cp << 6) | (b & 0x3f);
        }
        // Catches what the lead byte alone cannot show: e0 9f bf gives 0x7ff, below the three-byte
        // minimum of 0x800, and f4 90 80 80 gives 0x110000.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

inline void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

}  // namespace tavrino::url
