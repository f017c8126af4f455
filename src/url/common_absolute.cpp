// One pass over "scheme://host[:port][/path][?query][#fragment]": every byte
// is looked up once in the table of the component it is in and written once
// into the Url's buffer, which is sized for the input up front. Anything the
// tables do not cover gives up, and the caller runs the full state machine.

#include "url/common_absolute.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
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
    ESCAPE,     // written %XX
    BACKSLASH,  // a path separator in special paths, written '/'
    END,        // ends the component
    GIVE_UP,    // needs the full state machine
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
    auto t = make_actions(PATH_SET, "?#");
    t['\\'] = BACKSLASH;
    return t;
}();
constexpr auto QUERY_ACTIONS = make_actions(SPECIAL_QUERY_SET, "#");
constexpr auto FRAGMENT_ACTIONS = make_actions(FRAGMENT_SET, "");

// The lowercased byte for the bytes an ASCII domain may hold (every printable
// byte but the forbidden ones and '%'), 0 for the others.
constexpr std::array<char, 256> HOST_BYTES = [] {
    std::array<char, 256> t{};
    for (int c = 0x21; c < 0x7f; ++c) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    for (const char c : std::string_view("#%/:<>?@[\\]^|")) t[static_cast<unsigned char>(c)] = 0;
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

// Whether a written path ("/" first) holds a "." or ".." segment (with any dot
// written "%2e"): the full parser removes those.
bool has_dot_segment(std::string_view path) {
    for (std::size_t at = 0; at != std::string_view::npos; at = path.find('/', at + 1)) {
        if (at + 1 >= path.size() || (path[at + 1] != '.' && path[at + 1] != '%')) continue;
        const std::size_t end = path.find('/', at + 1);
        const std::string_view segment =
            path.substr(at + 1, end == std::string_view::npos ? path.npos : end - at - 1);
        if (segment.size() <= 6 && (is_single_dot(segment) || is_double_dot(segment))) return true;
    }
    return false;
}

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
        out.resize(n + BUFFER_SLACK);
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
        const std::size_t host_begin = i_;
        {
            const auto* const src = reinterpret_cast<const unsigned char*>(in_.data());
            std::size_t i = i_;
            char* w = w_;
            // Eight bytes a time: all are written lowercased (what is not a
            // domain byte is written over later), and the first that is not a
            // domain byte ends the host.
            for (; i + 8 <= n; i += 8, w += 8) {
                unsigned stop = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    w[k] = HOST_BYTES[src[i + k]];
                    stop |= static_cast<unsigned>(w[k] == 0) << k;
                }
                if (stop != 0) {
                    const auto taken = static_cast<unsigned>(std::countr_zero(stop));
                    i += taken;
                    w += taken;
                    break;
                }
            }
            for (; i < n; ++i) {
                const char lower = HOST_BYTES[src[i]];
                if (lower == 0) break;
                *w++ = lower;
            }
            i_ = i;
            w_ = w;
        }
        if (i_ == host_begin) return false;
        // A host whose last label (before a final ".") starts with a digit may
        // be an IPv4 address: the full parser decides.
        std::string_view host = in_.substr(host_begin, i_ - host_begin);
        if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
        const std::size_t dot = host.rfind('.');
        const std::size_t last = dot == std::string_view::npos ? 0 : dot + 1;
        if (last < host.size() && is_digit(host[last])) return false;
        url_.host_end_ = offset();
        url_.host_kind_ = HostKind::domain;
        url_.port_ = Url::NONE;
        if (i_ < n && in_[i_] == ':' && !port()) return false;
        if (i_ < n && in_[i_] != '/' && in_[i_] != '\\' && in_[i_] != '?' && in_[i_] != '#') {
            return false;
        }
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
        if (static_cast<std::size_t>(limit_ - w_) < 3 + rest + BUFFER_SLACK) {
            std::string& out = url_.buffer_;
            const std::size_t used = offset();
            out.resize(used + 3 + 3 * rest + BUFFER_SLACK);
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

    // Copies, escapes and turns backslashes into slashes up to an END byte or
    // the end of the input; false on GIVE_UP. The loop works on locals: a
    // store through w_ could otherwise alias the members and force them to be
    // read again for every byte.
    bool copy_run(const std::array<std::uint8_t, 256>& actions) {
        const auto* const src = reinterpret_cast<const unsigned char*>(in_.data());
        const std::size_t n = in_.size();
        std::size_t i = i_;
        char* w = w_;
        while (true) {
            // Eight bytes a time: all are copied ahead (the room is there, and
            // what is not taken is written over), the first that is not a plain
            // copy ends the run.
            while (i + 8 <= n) {
                std::memcpy(w, src + i, 8);
                unsigned special = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    special |= static_cast<unsigned>(actions[src[i + k]] != COPY) << k;
                }
                const auto taken = static_cast<unsigned>(std::countr_zero(special | 0x100U));
                i += taken;
                w += taken;
                if (taken < 8) break;
            }
            while (i < n && actions[src[i]] == COPY) *w++ = static_cast<char>(src[i++]);
            if (i == n) break;
            const std::uint8_t action = actions[src[i]];
            if (action == BACKSLASH) {
                *w++ = '/';
                ++i;
                continue;
            }
            i_ = i;
            w_ = w;
            if (action != ESCAPE) return action == END;
            escape();
            i = i_;
            w = w_;
        }
        i_ = i;
        w_ = w;
        return true;
    }

    bool path() {
        const std::size_t n = in_.size();
        if (i_ < n && (in_[i_] == '/' || in_[i_] == '\\')) ++i_;
        *w_++ = '/';
        if (!copy_run(PATH_ACTIONS)) return false;
        return !has_dot_segment(
            std::string_view(begin_ + url_.path_start_, w_ - begin_ - url_.path_start_));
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
