/*
 * Converts a domain name to its lowercase ASCII form, with non-ASCII labels written as punycode.
 * Pure ASCII input is finished in a single pass over the bytes. Other input is decoded from UTF-8,
 * mapped, normalised and split at dots, and its "xn--" labels are decoded so that every label can
 * be checked in Unicode form before being encoded again. The order matters: mapping can create
 * dots and ASCII letters, and whether the bidi rule applies is known only when all labels have
 * been decoded. The strict mode adds limits on letters and lengths, in place of the forbidden-byte
 * check. Failures come back as errors, and text already appended may remain in the output.
 */
#include "url/idna.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <source_location>
#include <vector>

#include "url/normalize.hpp"
#include "url/punycode.hpp"
#include "url/unicode_tables.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace tavrino::url {
namespace {

using unicode::BidiClass;
using unicode::IdnaKind;
using unicode::JoiningType;

constexpr char32_t ZWNJ = 0x200c;
constexpr char32_t ZWJ = 0x200d;
// The canonical combining class of viramas, compared with combining_class in joiners_ok.
constexpr std::uint8_t VIRAMA = 9;

// Built at compile time, so that the loops below need one lookup a byte. Controls and space, NUL
// included, come from the first loop, since the string literal ends at its first NUL.
constexpr std::array<bool, 256> make_forbidden_domain_bytes() {
    std::array<bool, 256> t{};
    for (int c = 0; c <= 0x20; ++c) t[c] = true;
    for (const char c : std::string_view("#/:<>?@[\\]^|%\x7f"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> FORBIDDEN_DOMAIN_BYTE = make_forbidden_domain_bytes();

// Finds the last range that starts at or before `cp`. Ranges hold no end, so the table must be
// sorted and its first range must start at 0; otherwise `it - 1` would step before the table.
const unicode::IdnaRange& idna_range(char32_t cp) {
    const auto table = unicode::idna_ranges();
    auto it = std::upper_bound(table.begin(), table.end(), cp,
                               [](char32_t v, const unicode::IdnaRange& r) { return v < r.start; });
    return *(it - 1);
}

bool is_valid_code_point(char32_t cp) {
    const auto& r = idna_range(cp);
    const auto kind = static_cast<IdnaKind>(r.kind);
    // In an alternating range the code points at odd distances from the start are the valid ones,
    // and the even ones map to their successor. In a range starting at 0x100, 0x101 is valid and
    // 0x100 is not.
    return kind == IdnaKind::valid || (kind == IdnaKind::alternating && ((cp - r.start) & 1U) != 0);
}

// The mapping step; false when a code point is disallowed.
bool map_code_points(const std::u32string& in, std::u32string& out) {
    const auto pool = unicode::idna_mappings();
    out.clear();
    out.reserve(in.size());
    for (const char32_t cp : in) {
        const auto& r = idna_range(cp);
        switch (static_cast<IdnaKind>(r.kind)) {
            case IdnaKind::valid:
                out.push_back(cp);
                break;
            case IdnaKind::ignored:
                // Dropped without a trace, so input made only of ignored code points, such as a
                // lone soft hyphen, becomes empty and is refused by the last check.
                break;
            case IdnaKind::disallowed:
                return false;
            case IdnaKind::mapped: {
                // The payload packs a position in the pool above a five-bit length: 323 is 10 * 32
                // + 3, three code points from offset 10. One code point can thus become at most
                // 31.
                const auto offset = static_cast<std::size_t>(r.payload) >> 5;
                const auto length = static_cast<std::size_t>(r.payload) & 0x1f;
                out.append(pool.data() + offset, length);
                break;
            }
            case IdnaKind::shifted:
                // The payload is a signed distance here, so the sum is made in 64 bits before it
                // is narrowed.
                out.push_back(static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.payload));
                break;
            case IdnaKind::alternating:
                out.push_back(((cp - r.start) & 1U) == 0 ? cp + 1 : cp);
                break;
        }
    }
    return true;
}

// One lookup gives a packed word from which the three functions below take the bidi class, the
// joining type and the mark flag. The table needs a first range at 0, as in idna_range.
std::uint32_t properties(char32_t cp) {
    const auto table = unicode::property_ranges();
    auto it =
        std::upper_bound(table.begin(), table.end(), cp,
                         [](char32_t v, const unicode::PropertyRange& r) { return v < r.start; });
    return (it - 1)->value;
}

BidiClass bidi_class(char32_t cp) {
    return static_cast<BidiClass>(properties(cp) & unicode::BIDI_MASK);
}

JoiningType joining_type(char32_t cp) {
    return static_cast<JoiningType>((properties(cp) >> unicode::JOINING_SHIFT) &
                                    unicode::JOINING_MASK);
}

bool is_mark(char32_t cp) {
    return (properties(cp) & unicode::MARK_BIT) != 0;
}

bool is_rtl_class(BidiClass c) {
    return c == BidiClass::R || c == BidiClass::AL || c == BidiClass::AN;
}

// The joiner rules (ContextJ) for ZERO WIDTH NON-JOINER and JOINER.
bool joiners_ok(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != ZWNJ && label[i] != ZWJ) continue;
        // Directly after a virama both joiners are allowed, whatever follows. This is the only
        // place where a ZWJ passes.
        if (i > 0 && combining_class(label[i - 1]) == VIRAMA) continue;
        if (label[i] == ZWJ) return false;
        // ZWNJ between a left-joining and a right-joining letter, with any
        // transparent ones around it.
        std::size_t before = i;
        // Stays U when nothing precedes the joiner, and ends as T when only transparent letters
        // do; both fail the test below.
        JoiningType left = JoiningType::U;
        while (before > 0) {
            left = joining_type(label[--before]);
            if (left != JoiningType::T) break;
        }
        if (left != JoiningType::L && left != JoiningType::D) return false;
        JoiningType right = JoiningType::U;
        for (std::size_t after = i + 1; after < label.size(); ++after) {
            right = joining_type(label[after]);
            if (right != JoiningType::T) break;
        }
        if (right != JoiningType::R && right != JoiningType::D) return false;
    }
    return true;
}

// The six conditions of the bidi rule for one label of a bidi domain name.
bool bidi_ok(std::u32string_view label) {
    // Empty labels have no first character to judge; whether they are allowed is left to the
    // length check.
    if (label.empty()) return true;
    const BidiClass first = bidi_class(label[0]);
    if (first != BidiClass::L && first != BidiClass::R && first != BidiClass::AL) return false;
    // The first character sets the direction for the whole label, and the rest must agree with it:
    // a label starting with R may hold no L, and one starting with L no R, AL or AN.
    const bool rtl = first != BidiClass::L;
    bool has_en = false;
    bool has_an = false;
    BidiClass last = first;
    for (const char32_t cp : label) {
        const BidiClass c = bidi_class(cp);
        switch (c) {
            case BidiClass::L:
                if (rtl) return false;
                break;
            case BidiClass::R:
            case BidiClass::AL:
            case BidiClass::AN:
                if (!rtl) return false;
                break;
            case BidiClass::EN:
            case BidiClass::ES:
            case BidiClass::CS:
            case BidiClass::ET:
            case BidiClass::ON:
            case BidiClass::BN:
            case BidiClass::NSM:
                break;
            default:
                return false;
        }
        has_en = has_en || c == BidiClass::EN;
        has_an = has_an || c == BidiClass::AN;
        // Nonspacing marks do not count as the end of a label, so the closing test looks at the
        // last character before them.
        if (c != BidiClass::NSM) last = c;
    }
    if (rtl) {
        // European and Arabic digits may not be mixed in a right-to-left label.
        if (has_en && has_an) return false;
        return last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN ||
               last == BidiClass::AN;
    }
    return last == BidiClass::L || last == BidiClass::EN;
}

// Uppercase is left out because the callers test text that has already been lowercased or mapped.
bool is_std3_ascii(char32_t cp) {
    return (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '-';
}

// Limits from DNS: 1 to 63 bytes a label and 253 for the name, not counting one trailing dot.
// "a.b." passes; "a..b" and "." fail on an empty label or name.
bool verify_dns_length(std::string_view ascii) {
    std::string_view name = ascii;
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
        if (end == start || end - start > 63) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// The last checks of a converted domain; the error records the caller's line.
tavrino::Result<void> check_result(std::string_view ascii, bool be_strict,
                                   std::source_location where = std::source_location::current()) {
    // The strict mode skips the forbidden bytes: its callers have already limited each ASCII
    // character to letters, digits, hyphens and the dots between labels.
    if (be_strict) {
        if (!verify_dns_length(ascii)) return fail("domain-to-ASCII", where);
        return {};
    }
    if (ascii.empty()) return fail("domain-to-ASCII", where);
    bool forbidden = false;
    // Needed after mapping, which can produce ASCII characters that were not in the input, and for
    // decoded labels, which can contain them too.
    for (const char c : ascii) forbidden |= FORBIDDEN_DOMAIN_BYTE[static_cast<unsigned char>(c)];
    if (forbidden) return fail("domain-invalid-code-point", where);
    return {};
}

// Positions instead of views, because the text they refer to is still growing and may move while
// labels are added.
struct Label {
    std::size_t start;
    std::size_t length;
    bool was_ace;  // written "xn--..." in the input
};

}  // namespace

// An ASCII domain is only lowercased: labels that merely look like punycode
// ("xn--" followed by anything) are taken as they are.
tavrino::Result<void> append_domain_to_ascii(std::string_view domain, bool be_strict,
                                             std::string& out) {
    // Only the part from here on belongs to this domain. `domain` must not point into `out`, since
    // the resize below may move the buffer.
    const std::size_t out_start = out.size();
    // ASCII: lowercase, and look for bytes no domain may hold, in one pass.
    out.resize(out_start + domain.size());
    char* dst = out.data() + out_start;
    // Collects the bits of every byte, so one comparison after the loop tells whether any of them
    // was 0x80 or above.
    unsigned char all = 0;
    bool forbidden = false;
    for (const char c : domain) {
        const auto b = static_cast<unsigned char>(c);
        all |= b;
        forbidden |= FORBIDDEN_DOMAIN_BYTE[b];
        *dst++ = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 0x20) : c;
    }
    if (all < 0x80) {
        if (be_strict) {
            for (std::size_t i = out_start; i < out.size(); ++i) {
                if (out[i] != '.' && !is_std3_ascii(static_cast<unsigned char>(out[i]))) {
                    return fail("domain-to-ASCII");
                }
            }
            return check_result(std::string_view(out).substr(out_start), be_strict);
        }
        if (domain.empty()) return fail("domain-to-ASCII");
        if (forbidden) return fail("domain-invalid-code-point");
        return {};
    }
    // Not ASCII after all: drop the bytes written so far and start again from `domain`.
    // "Bücher.de" takes this path and ends as "xn--bcher-kva.de".
    out.resize(out_start);

    std::u32string decoded;
    if (!utf8_decode(domain, decoded)) return fail("domain-to-ASCII");
    std::u32string mapped;
    if (!map_code_points(decoded, mapped)) return fail("domain-to-ASCII");
    to_nfc(mapped);

    // Split into labels and turn "xn--" labels into Unicode; `text` holds the
    // Unicode form of every label, one after the other.
    std::u32string text;
    text.reserve(mapped.size());
    std::vector<Label> labels;
    std::u32string punycode_out;
    std::string ascii_label;
    std::size_t start = 0;
    while (true) {
        // Splitting waits until after the mapping because other full stops, such as the
        // ideographic U+3002, become '.' there.
        std::size_t dot = mapped.find(U'.', start);
        const std::size_t end = dot == std::u32string::npos ? mapped.size() : dot;
        const std::u32string_view label(mapped.data() + start, end - start);
        // Lowercase is enough here, as the mapping has already turned "XN--" into "xn--".
        const bool ace = label.size() >= 4 && label[0] == 'x' && label[1] == 'n' &&
                         label[2] == '-' && label[3] == '-';
        if (ace) {
            ascii_label.clear();
            for (std::size_t i = 4; i < label.size(); ++i) {
                if (label[i] >= 0x80) return fail("domain-to-ASCII");
                ascii_label.push_back(static_cast<char>(label[i]));
            }
            if (!punycode_decode(ascii_label, punycode_out)) return fail("domain-to-ASCII");
            // A label that decodes to nothing or to plain ASCII had no need of punycode:
            // "xn--abc-" would be a second spelling of "abc".
            if (punycode_out.empty() || std::all_of(punycode_out.begin(), punycode_out.end(),
                                                    [](char32_t c) { return c < 0x80; })) {
                return fail("domain-to-ASCII");
            }
            std::u32string normal = punycode_out;
            to_nfc(normal);
            // The normalisation above saw only the encoded letters, so the decoded text has to be
            // in that form already; it is refused, not corrected.
            if (normal != punycode_out) return fail("domain-to-ASCII");
            labels.push_back({text.size(), punycode_out.size(), true});
            text += punycode_out;
        } else {
            labels.push_back({text.size(), label.size(), false});
            text += label;
        }
        if (dot == std::u32string::npos) break;
        start = dot + 1;
    }

    bool bidi_domain = false;
    for (const char32_t cp : text) {
        // Right-to-left letters begin with the Hebrew block at 0x590, so lower code points can
        // skip the table search.
        if (cp >= 0x590 && is_rtl_class(bidi_class(cp))) {
            bidi_domain = true;
            break;
        }
    }

    for (const Label& l : labels) {
        const std::u32string_view label(text.data() + l.start, l.length);
        // Empty labels pass here. The strict length check refuses them later, except for the one
        // after a trailing dot.
        if (label.empty()) continue;
        // A decoded label may not look encoded itself. Labels not marked `was_ace` cannot start
        // with "xn--", or they would have been decoded.
        if (l.was_ace && label.size() >= 4 && label[0] == 'x' && label[1] == 'n' &&
            label[2] == '-' && label[3] == '-') {
            return fail("domain-to-ASCII");
        }
        if (is_mark(label[0])) return fail("domain-to-ASCII");
        for (const char32_t cp : label) {
            // Mapped text has been through the table once, but decoded labels have not: one hiding
            // an uppercase letter is caught here, since that letter is mapped and not valid.
            if (!is_valid_code_point(cp)) return fail("domain-to-ASCII");
            if (be_strict && cp < 0x80 && !is_std3_ascii(cp)) return fail("domain-to-ASCII");
        }
        if (!joiners_ok(label)) return fail("domain-to-ASCII");
        // One right-to-left label puts every label under the rule, so "1a" is fine in most domains
        // but fails beside a Hebrew label, because it starts with a digit.
        if (bidi_domain && !bidi_ok(label)) return fail("domain-to-ASCII");
    }

    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out.push_back('.');
        const std::u32string_view label(text.data() + labels[i].start, labels[i].length);
        // Labels that are ASCII after mapping are copied as they are, so "xn--" marks only those
        // that need it. Decoded labels are encoded afresh here, not copied from the input.
        if (std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; })) {
            for (const char32_t c : label) out.push_back(static_cast<char>(c));
        } else {
            out += "xn--";
            if (!punycode_encode(label, out)) return fail("domain-to-ASCII");
        }
    }
    return check_result(std::string_view(out).substr(out_start), be_strict);
}

// For callers that want a string of their own; on failure the partial text is dropped with the
// local `out`.
tavrino::Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string out;
    if (auto r = append_domain_to_ascii(domain, be_strict, out); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return out;
}

}  // namespace tavrino::url
