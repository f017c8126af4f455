// One pass over "scheme://host[:port][/path][?query][#fragment]": every byte
// is looked up once in the table of the component it is in and written once
// into the Url's buffer, which is sized for the input up front. Anything the
// tables do not cover gives up, and the caller runs the full state machine.

#include "url/common_absolute.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/dot_segment.hpp"
#include "url/percent_encode.hpp"
#include "url/scheme.hpp"

namespace tavrino::url {
namespace {

// What one byte of a path, query or fragment asks for.
enum ByteAction : std::uint8_t {
    COPY,
    ESCAPE,   // written %XX
    END,      // ends the segment or component
    GIVE_UP,  // needs the full state machine
};

constexpr std::array<std::uint8_t, 256> make_actions(EncodeSet set, std::string_view ends) {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) {
        if (c < 0x20) {
            t[c] = GIVE_UP;  // tabs and newlines are dropped, other controls end nothing
        } else {
            t[c] = (detail::ENCODE_TABLE[c] & set) != 0 ? ESCAPE : COPY;
        }
    }
    for (const char c : ends) t[static_cast<unsigned char>(c)] = END;
    return t;
}

constexpr auto PATH_ACTIONS = [] {
    auto t = make_actions(PATH_SET, "/?#");
    t['\\'] = GIVE_UP;  // a slash in special paths
    return t;
}();
constexpr auto QUERY_ACTIONS = make_actions(SPECIAL_QUERY_SET, "#");
constexpr auto FRAGMENT_ACTIONS = make_actions(FRAGMENT_SET, "");

// The lowercased byte for bytes of a plain ASCII domain, 0 for the others.
constexpr std::array<char, 256> HOST_BYTES = [] {
    std::array<char, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c + 0x20);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
    t['-'] = '-';
    t['.'] = '.';
    t['_'] = '_';
    return t;
}();

// The lowercased byte for scheme bytes, 0 for the others.
constexpr std::array<char, 256> SCHEME_BYTES = [] {
    std::array<char, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c + 0x20);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
    t['+'] = '+';
    t['-'] = '-';
    t['.'] = '.';
    return t;
}();

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Room beyond the input's length: the "/" of an empty path, and as much as
// the full parser reserves, so that it reuses the buffer when the one pass
// gives up.
constexpr std::size_t SLACK = 16;

}  // namespace

class OnePass {
public:
    OnePass(std::string_view input, Url& url) : in_(input), url_(url) {}

    bool run() {
        const std::size_t n = in_.size();
        // Surrounding spaces and controls are trimmed by the full parser; the
        // offsets are 32-bit.
        if (n == 0 || static_cast<unsigned char>(in_[n - 1]) <= 0x20 || n > 0x7fff'0000) {
            return false;
        }
        const SchemeType type = special_scheme();
        if (type == NOT_SPECIAL || type == FILE_SCHEME) return false;
        std::string& out = url_.buffer_;
        out.resize(n + SLACK);
        begin_ = out.data();
        w_ = begin_;
        limit_ = begin_ + out.size();
        write_scheme(type);
        if (!authority() || !path()) return false;
        if (i_ < n && in_[i_] == '?' && !query()) return false;
        if (i_ < n && in_[i_] == '#' && !fragment()) return false;
        out.resize(offset());
        return true;
    }

private:
    std::string_view in_;
    Url& url_;
    std::size_t i_ = 0;
    char* begin_ = nullptr;
    char* w_ = nullptr;
    char* limit_ = nullptr;

    std::uint32_t offset() const { return static_cast<std::uint32_t>(w_ - begin_); }
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(in_[i]); }

    // The scheme of "scheme://", read before anything is written: the special
    // schemes are at most five bytes.
    SchemeType special_scheme() const {
        const std::size_t n = in_.size();
        if (!((in_[0] | 0x20) >= 'a' && (in_[0] | 0x20) <= 'z')) return NOT_SPECIAL;
        char lower[5];
        std::size_t q = 0;
        for (; q < n && q < sizeof lower; ++q) {
            lower[q] = SCHEME_BYTES[at(q)];
            if (lower[q] == 0) break;
        }
        if (q + 2 >= n || in_[q] != ':' || in_[q + 1] != '/' || in_[q + 2] != '/') {
            return NOT_SPECIAL;
        }
        return scheme_type(std::string_view(lower, q));
    }

    void write_scheme(SchemeType type) {
        for (; in_[i_] != ':'; ++i_) *w_++ = SCHEME_BYTES[at(i_)];
        url_.scheme_end_ = static_cast<std::uint32_t>(i_);
        url_.scheme_type_ = type;
        *w_++ = ':';
        *w_++ = '/';
        *w_++ = '/';
        i_ += 3;
    }

    // An ASCII domain without credentials, and the port.
    bool authority() {
        const std::size_t n = in_.size();
        url_.username_end_ = url_.host_start_ = offset();
        // Start of the last label and of the one before it, for the check
        // whether the host ends in a number (then it is an IPv4 address).
        std::size_t label = i_;
        std::size_t previous_label = i_;
        const std::size_t host_begin = i_;
        while (i_ < n) {
            const char lower = HOST_BYTES[at(i_)];
            if (lower == 0) break;
            *w_++ = lower;
            ++i_;
            if (lower == '.') {
                previous_label = label;
                label = i_;
            }
        }
        if (i_ == host_begin) return false;
        const std::size_t last = label == i_ && label != host_begin ? previous_label : label;
        if (last < i_ && is_digit(in_[last])) return false;
        url_.host_end_ = offset();
        url_.host_kind_ = HostKind::domain;
        url_.port_ = Url::NONE;
        if (i_ < n && in_[i_] == ':' && !port()) return false;
        if (i_ < n && in_[i_] != '/' && in_[i_] != '?' && in_[i_] != '#') return false;
        url_.path_start_ = offset();
        return true;
    }

    bool port() {
        const std::size_t n = in_.size();
        ++i_;
        const std::size_t digits = i_;
        std::uint32_t value = 0;
        while (i_ < n && is_digit(in_[i_])) {
            value = value * 10 + static_cast<std::uint32_t>(in_[i_] - '0');
            if (value > 65535) return false;
            ++i_;
        }
        if (i_ == digits) return true;
        if (static_cast<int>(value) == default_port(static_cast<SchemeType>(url_.scheme_type_))) {
            return true;
        }
        url_.port_ = value;
        *w_++ = ':';
        // No longer than the digits read, which are still ahead of w_.
        w_ = std::to_chars(w_, limit_, value).ptr;
        return true;
    }

    // Writes the byte at i_ as %XX, first growing the buffer when the rest of
    // the input might not fit after it.
    void escape() {
        const std::size_t rest = in_.size() - i_ - 1;
        if (static_cast<std::size_t>(limit_ - w_) < 3 + rest + 1) {
            std::string& out = url_.buffer_;
            const std::size_t used = offset();
            out.resize(used + 3 + 3 * rest + SLACK);
            begin_ = out.data();
            w_ = begin_ + used;
            limit_ = begin_ + out.size();
        }
        const unsigned char b = at(i_);
        w_[0] = '%';
        w_[1] = detail::HEX_UPPER[b >> 4];
        w_[2] = detail::HEX_UPPER[b & 0xf];
        w_ += 3;
        ++i_;
    }

    // Copies bytes while `actions` says COPY or ESCAPE; false on GIVE_UP.
    bool copy_run(const std::array<std::uint8_t, 256>& actions) {
        const std::size_t n = in_.size();
        while (i_ < n) {
            const std::uint8_t action = actions[at(i_)];
            if (action == COPY) {
                *w_++ = in_[i_++];
            } else if (action == ESCAPE) {
                escape();
            } else {
                return action == END;
            }
        }
        return true;
    }

    bool path() {
        const std::size_t n = in_.size();
        if (i_ < n && in_[i_] == '/') ++i_;
        *w_++ = '/';
        while (true) {
            const char* segment = w_;
            if (!copy_run(PATH_ACTIONS)) return false;
            // "." and ".." segments remove path parts: the full parser does that.
            const std::string_view written(segment, static_cast<std::size_t>(w_ - segment));
            if (!written.empty() && written.size() <= 6 && (written[0] == '.' || written[0] == '%') &&
                (is_single_dot(written) || is_double_dot(written))) {
                return false;
            }
            if (i_ >= n || in_[i_] != '/') return true;
            *w_++ = '/';
            ++i_;
        }
    }

    bool query() {
        url_.query_start_ = offset();
        *w_++ = '?';
        ++i_;
        return copy_run(QUERY_ACTIONS);
    }

    bool fragment() {
        url_.fragment_start_ = offset();
        *w_++ = '#';
        ++i_;
        return copy_run(FRAGMENT_ACTIONS);
    }
};

bool parse_common_absolute(std::string_view input, Url& out) {
    return OnePass(input, out).run();
}

}  // namespace tavrino::url
