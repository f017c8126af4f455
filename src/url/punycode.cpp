/*
 * Converts a label between code points and Punycode digits, where each non-basic code point is
 * stored as the distance from the previous insertion. Decoder and encoder walk the same states: a
 * current code point n, a running delta and a bias. threshold turns the bias into digit limits and
 * adapt renews it after each code point, so a change to either affects both directions.
 */
#include "url/punycode.hpp"

#include <cstdint>

namespace tavrino::url {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TMIN = 1;
constexpr std::uint32_t TMAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 128;
constexpr std::uint32_t MAX_VALUE = 0xffffffffU;

// Callers count the new code point in points, so the divisor is at least 1. The loop brings delta
// down to 455 or less, which keeps the final product far from overflow.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
        delta /= BASE - TMIN;
        k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0' + 26;
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

char digit_char(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// The result stays within 1 to 26, so BASE - t is at least 10 and never a zero divisor. With bias
// 72, k = 72 gives 1 and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return TMIN;
    if (k >= bias + TMAX) return TMAX;
    return k - bias;
}

}  // namespace

bool punycode_decode(std::string_view in, std::u32string& out) {
    out.clear();
    // The basic code points end at the last "-"; with none before it the "-"
    // is no delimiter and is read as a digit (RFC 3492 section 6.2).
    const std::size_t basic_end = in.rfind('-');
    std::size_t pos = 0;
    if (basic_end != std::string_view::npos && basic_end > 0) {
        for (std::size_t i = 0; i < basic_end; ++i) {
            const auto c = static_cast<unsigned char>(in[i]);
            if (c >= 0x80) return false;
            out.push_back(c);
        }
        pos = basic_end + 1;
    }
    std::uint32_t n = INITIAL_N;
    std::uint32_t bias = INITIAL_BIAS;
    std::uint32_t i = 0;
    while (pos < in.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = BASE;; k += BASE) {
            if (pos >= in.size()) return false;
            const int digit = digit_value(in[pos++]);
            if (digit < 0) return false;
            const auto d = static_cast<std::uint32_t>(digit);
            if (d > (MAX_VALUE - i) / w) return false;
            i += d * w;
            const std::uint32_t t = threshold(k, bias);
            if (d < t) break;
            if (w > MAX_VALUE / (BASE - t)) return false;
            w *= BASE - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        // old_i is 0 only in the first round, since each round ends by raising i to at least 1.
        bias = adapt(i - old_i, length, old_i == 0);
        // Each code point value has length insertion slots, so the quotient advances n and the
        // remainder is the position. For "tda", i = 19 + 3 * 35 = 124 and length is 1: n becomes
        // 252, at position 0.
        if (i / length > MAX_VALUE - n) return false;
        n += i / length;
        i %= length;
        if (n > 0x10ffff || n < INITIAL_N) return false;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return true;
}

bool punycode_encode(std::u32string_view in, std::string& out) {
    std::uint32_t n = INITIAL_N;
    std::uint32_t delta = 0;
    std::uint32_t bias = INITIAL_BIAS;
    std::uint32_t basic = 0;
    for (const char32_t c : in) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    std::uint32_t handled = basic;
    // Written even when no digits follow, so "abc" becomes "abc-".
    if (basic > 0) out.push_back('-');
    const auto total = static_cast<std::uint32_t>(in.size());
    while (handled < total) {
        std::uint32_t m = MAX_VALUE;
        for (const char32_t c : in) {
            if (c >= n && c < m) m = c;
        }
        if (m - n > (MAX_VALUE - delta) / (handled + 1)) return false;
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : in) {
            // Smaller code points are already in the decoder's output, so each one passed is a
            // slot to skip.
            if (c < n) {
                if (++delta == 0) return false;
            }
            if (c == n) {
                // Digits go out least significant first, and one below its threshold ends the
                // number. Code point 252 alone has delta 124, written as 19, 3, 0: "tda".
                std::uint32_t q = delta;
                for (std::uint32_t k = BASE;; k += BASE) {
                    const std::uint32_t t = threshold(k, bias);
                    if (q < t) break;
                    out.push_back(digit_char(t + (q - t) % (BASE - t)));
                    q = (q - t) / (BASE - t);
                }
                out.push_back(digit_char(q));
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return true;
}

}  // namespace tavrino::url
