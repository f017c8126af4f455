/*
 * Turns the text of a host into its serialised form, appended to a caller's string, and reports
 * which kind of host it was. Brackets select IPv6 first, whatever the scheme. A non-special scheme
 * then gets a byte check and percent-encoding only. A special one is percent-decoded, converted to
 * ASCII straight into the output, and read back from there to see whether it ends in a number. If
 * so, the text just appended is parsed as IPv4 and replaced by four decimal parts. Both address
 * parsers produce plain numbers, which separate append functions write out, so different spellings
 * of one address come out the same.
 */
#include "url/host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/idna.hpp"
#include "url/percent_encode.hpp"

namespace tavrino::url {
namespace {

// Asked only for the hosts of non-special schemes; the others are checked during the conversion to
// ASCII. '%' is not in the list, so an escape such as "%20" does not make an opaque host fail.
constexpr bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An IPv4 number: decimal, octal after "0", hexadecimal after "0x". Values
// past 2^32 are clamped there, which is out of range for every use.
bool parse_ipv4_number(std::string_view s, std::uint64_t& value) {
    // An empty part, as between the dots of "1..2", is not a number.
    if (s.empty()) return false;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        // A bare "0x" leaves no digits, so the loop below does not run and the value is 0.
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        // The size test keeps a lone "0" decimal. "010" is 8, while "08" fails because the digit 8
        // is not below the radix.
        radix = 8;
        s.remove_prefix(1);
    }
    value = 0;
    for (const char c : s) {
        int d = hex_value(c);
        if (d < 0 || static_cast<unsigned>(d) >= radix || (radix != 16 && !is_digit(c))) {
            return false;
        }
        value = value * radix + static_cast<unsigned>(d);
        // Clamping after each digit keeps the next step within 64 bits, however long the input: at
        // most 2^32 * 16 + 15.
        if (value > 0xffffffffULL) value = 0x100000000ULL;
    }
    return true;
}

// Whether the last label (ignoring one trailing empty label) is a number,
// which makes the whole host an IPv4 address or nothing.
bool ends_in_number(std::string_view s) {
    if (!s.empty() && s.back() == '.') {
        s.remove_suffix(1);
        if (s.empty()) return false;
    }
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (const char c : last) digits = digits && is_digit(c);
    // Digits alone decide, even when they are no valid number: "a.09" counts as ending in a
    // number, so parse_ipv4 rejects the host instead of it passing as a domain.
    if (digits) return true;
    std::uint64_t ignored = 0;
    return parse_ipv4_number(last, ignored);
}

// Takes one to four parts. Each but the last is one byte, and the last fills all the bytes that
// remain, so "1.2.3" means 1.2.0.3.
tavrino::Result<std::uint32_t> parse_ipv4(std::string_view s) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    // This has to come before the loop: at most three dots means at most four parts, which is what
    // `numbers` can hold.
    if (std::count(s.begin(), s.end(), '.') > 3) return fail("IPv4-too-many-parts");
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!parse_ipv4_number(part, numbers[count])) return fail("IPv4-non-numeric-part");
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return fail("IPv4-out-of-range-part");
    }
    const std::uint64_t last = numbers[count - 1];
    // The limit is 256 to the power of the bytes left over. With three parts it is 1 << 16, or
    // 65536; with one part it is 2^32, which also catches a clamped value.
    if (last >= (1ULL << (8 * (5 - count)))) return fail("IPv4-out-of-range-part");
    std::uint64_t address = last;
    // For "1.2.3" this adds 1 << 24 and 2 << 16 to 3.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xff);
        if (shift > 0) out.push_back('.');
    }
}

// Fills the pieces from the left as they are read and remembers where "::" stood; the pieces after
// it are moved to the right end once their number is known. `in` comes without its brackets.
tavrino::Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::size_t compress = 8;  // 8: none
    std::size_t p = 0;
    const auto at = [&in](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    const std::size_t n = in.size();
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail("IPv6-invalid-compression");
        p += 2;
        // The "::" takes up one zero piece itself, so it stands for at least one, and `compress`
        // is the index of the first piece after it.
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) return fail("IPv6-too-many-pieces");
        if (in[p] == ':') {
            if (compress != 8) return fail("IPv6-multiple-compression");
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && p < n && hex_value(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (p < n && in[p] == '.') {
            if (length == 0) return fail("IPv4-in-IPv6-invalid-code-point");
            // Digits before a dot belong to an IPv4 tail but were read as hexadecimal, so go back
            // and read them again as decimal.
            p -= length;
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return fail("IPv4-in-IPv6-too-many-pieces");
            int numbers_seen = 0;
            while (p < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail("IPv4-in-IPv6-invalid-code-point");
                    }
                }
                if (!is_digit(at(p))) return fail("IPv4-in-IPv6-invalid-code-point");
                while (is_digit(at(p))) {
                    const int number = in[p] - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A further digit after a leading zero is refused: "0" is accepted, "01"
                        // is not.
                        return fail("IPv4-in-IPv6-invalid-code-point");
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return fail("IPv4-in-IPv6-out-of-range-part");
                    ++p;
                }
                // Two numbers share a piece, the first in the high byte: 192.168 gives 192 * 256 +
                // 168, or 0xc0a8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail("IPv4-in-IPv6-too-few-parts");
            break;
        }
        if (p < n && in[p] == ':') {
            ++p;
            // A single colon must be followed by something. The second colon of a closing "::" is
            // handled at the top of the loop, so "1::" does not end here.
            if (p == n) return fail("IPv6-invalid-code-point");
        } else if (p < n) {
            return fail("IPv6-invalid-code-point");
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // In "1:2:3:4:5:6:7::" the compression index itself becomes 8, the same as none. That still
    // works, since `piece` is then 8 too and the last piece is already zero.
    if (compress != 8) {
        std::size_t swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            // Moves the pieces after "::" to the end, last one first, and zeros into their place.
            // For "1::2", `compress` is 2 and `piece` 3, so one swap takes the 2 from index 2 to
            // index 7.
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail("IPv6-too-few-pieces");
    }
    return address;
}

void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written "::".
    std::size_t best_start = 8;
    // Starting at 1 means that a lone zero piece never wins, and the strict comparison below keeps
    // the first of two equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    out.push_back('[');
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char digits[4];
        int count = 0;
        unsigned v = address[i];
        // Digits come out lowest first and are written back in reverse. The body runs at least
        // once, so a zero piece outside the chosen run is written as "0".
        do {
            digits[count++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        while (count > 0) out.push_back(digits[--count]);
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

}  // namespace

tavrino::Result<HostKind> append_host(std::string_view input, bool special, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail("IPv6-unclosed");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(std::move(address.error()));
        append_ipv6(out, *address);
        return HostKind::ipv6;
    }
    if (!special) {
        for (const char c : input) {
            if (is_forbidden_host_byte(static_cast<unsigned char>(c))) {
                return fail("host-invalid-code-point");
            }
        }
        append_percent_encoded(out, input, C0_CONTROL_SET);
        return HostKind::opaque;
    }

    // `out` may already hold text, so everything below works from this offset on.
    const std::size_t start = out.size();
    if (input.find('%') == std::string_view::npos) {
        if (auto r = append_domain_to_ascii(input, false, out); !r) {
            return std::unexpected(std::move(r.error()));
        }
    } else {
        std::string decoded;
        // Decoding comes before the number test, so escaped digits count: "%31.2" becomes "1.2"
        // and then 1.0.0.2.
        append_percent_decoded(decoded, input);
        if (auto r = append_domain_to_ascii(decoded, false, out); !r) {
            return std::unexpected(std::move(r.error()));
        }
    }
    const std::string_view ascii = std::string_view(out).substr(start);
    if (!ends_in_number(ascii)) return HostKind::domain;
    auto address = parse_ipv4(ascii);
    if (!address) return std::unexpected(std::move(address.error()));
    out.resize(start);
    append_ipv4(out, *address);
    return HostKind::ipv4;
}

}  // namespace tavrino::url
