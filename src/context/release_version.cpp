/*
 * Parses a version text in one pass from left to right. A small cursor class reads numbers and
 * identifier lists, and parse_release_version calls it in the order the grammar demands, stopping
 * at the first error. The result owns copies of its identifiers, so it does not depend on the
 * input text afterwards.
 */
#include "context/release_version.hpp"

#include <limits>

namespace tavrino::context {
namespace {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Plain ASCII ranges, so the answer does not vary with the locale.
constexpr bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A cursor over text it does not own; pos_ only moves forward and never passes the end.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    // Leaves the position alone on a mismatch, which lets callers probe for optional parts.
    bool take(char c) {
        if (at_end() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    Result<std::uint64_t> number(const char* which) {
        const std::size_t start = pos_;
        std::uint64_t value = 0;
        while (!at_end() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, as unsigned overflow would wrap silently. After
            // 1844674407370955161 a digit 5 still fits, giving the 64-bit maximum, while a 6 is
            // rejected.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return fail(std::string(which) + " version number is too large");
            value = value * 10 + digit;
            ++pos_;
        }
        if (pos_ == start) return fail(std::string("expected the ") + which + " version number");
        // "0" passes, "01" does not.
        if (pos_ - start > 1 && text_[start] == '0')
            return fail(std::string(which) + " version number has a leading zero");
        return value;
    }

    // One or more identifiers separated by ".".
    Result<std::vector<std::string>> identifiers(const char* which, bool leading_zeros_allowed) {
        std::vector<std::string> out;
        // The body runs before any "." is sought, so an empty list and a trailing dot, as in
        // "rc.", both end in the empty identifier error.
        do {
            const std::size_t start = pos_;
            bool digits_only = true;
            while (!at_end() && is_identifier_char(text_[pos_])) {
                digits_only = digits_only && is_digit(text_[pos_]);
                ++pos_;
            }
            const std::string_view id = text_.substr(start, pos_ - start);
            if (id.empty()) return fail(std::string("empty ") + which + " identifier");
            // Only all-digit identifiers are affected: "01" fails, while "0", "01a" and "rc01"
            // pass.
            if (!leading_zeros_allowed && digits_only && id.size() > 1 && id[0] == '0')
                return fail(std::string("numeric ") + which + " identifier has a leading zero");
            out.emplace_back(id);
        } while (take('.'));
        return out;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
    if (text.empty()) return fail("empty version text");
    Reader in(text);
    ReleaseVersion v;
    auto major = in.number("major");
    if (!major) return std::unexpected(major.error());
    if (!in.take('.')) return fail("expected \".\" after the major version number");
    auto minor = in.number("minor");
    if (!minor) return std::unexpected(minor.error());
    if (!in.take('.')) return fail("expected \".\" after the minor version number");
    auto patch = in.number("patch");
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    // Pre-release has to be tried before build. Since "-" is also an identifier character,
    // "1.0.0+a-b" yields the single build identifier "a-b" and no pre-release.
    if (in.take('-')) {
        auto ids = in.identifiers("pre-release", false);
        if (!ids) return std::unexpected(ids.error());
        v.pre_release = std::move(*ids);
    }
    if (in.take('+')) {
        auto ids = in.identifiers("build", true);
        if (!ids) return std::unexpected(ids.error());
        v.build = std::move(*ids);
    }
    // Catches leftovers such as a trailing blank, a fourth number or a second "+".
    if (!in.at_end()) return fail("unexpected character after the version");
    return v;
}

}  // namespace tavrino::context
