#pragma once
// The percent-encode sets of the URL parser and the encoder over them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrino::url {

// One bit per set; a byte is encoded when its entry has the set's bit.
enum EncodeSet : std::uint8_t {
    C0_CONTROL_SET = 1,
    FRAGMENT_SET = 2,
    QUERY_SET = 4,
    SPECIAL_QUERY_SET = 8,
    PATH_SET = 16,
    USERINFO_SET = 32,
};

namespace detail {

constexpr std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c > 0x7e) t[c] = 0xff;
    }
    auto add = [&t](std::string_view chars, std::uint8_t sets) {
        for (const char c : chars) t[static_cast<unsigned char>(c)] |= sets;
    };
    add(" \"<>`", FRAGMENT_SET);
    add(" \"#<>", QUERY_SET | SPECIAL_QUERY_SET | PATH_SET | USERINFO_SET);
    add("'", SPECIAL_QUERY_SET);
    add("?^`{}", PATH_SET | USERINFO_SET);
    add("/:;=@[\\]|", USERINFO_SET);
    return t;
}

inline constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = make_encode_table();
inline constexpr char HEX_UPPER[] = "0123456789ABCDEF";

}  // namespace detail

inline bool in_encode_set(unsigned char c, EncodeSet set) {
    return (detail::ENCODE_TABLE[c] & set) != 0;
}

// Appends `in` to `out` with every byte of `set` written as %XX.
inline void append_percent_encoded(std::string& out, std::string_view in, EncodeSet set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (!in_encode_set(c, set)) continue;
        out.append(in.data() + run, i - run);
        const char escaped[3] = {'%', detail::HEX_UPPER[c >> 4], detail::HEX_UPPER[c & 0xf]};
        out.append(escaped, 3);
        run = i + 1;
    }
    out.append(in.data() + run, in.size() - run);
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes bytes: "%XX" with two hex digits becomes that byte.
inline void append_percent_decoded(std::string& out, std::string_view in) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex_value(in[i + 1]);
            const int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
}

}  // namespace tavrino::url
