#pragma once
// The names of the temporary files that a save writes beside its target
// before moving them over it: the target's name, ".tmp-" and 16 random
// lower-case hex digits. Earlier builds named them ".tmp-<process id>-<count>";
// leftovers of either kind are removed by the next save.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrino::platform {

inline constexpr std::string_view TEMPORARY_MARK = ".tmp-";
inline constexpr std::size_t TEMPORARY_RANDOM_BYTES = 8;

// ".tmp-" and the bytes as hex digits.
inline std::string temporary_suffix(const std::array<std::byte, TEMPORARY_RANDOM_BYTES>& random) {
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string suffix(TEMPORARY_MARK);
    for (const std::byte b : random) {
        suffix.push_back(DIGITS[std::to_integer<unsigned>(b) >> 4]);
        suffix.push_back(DIGITS[std::to_integer<unsigned>(b) & 0xF]);
    }
    return suffix;
}

namespace detail {
constexpr bool all_of_digits(std::string_view text, bool hex) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(hex && c >= 'a' && c <= 'f')) return false;
    }
    return true;
}
}  // namespace detail

// Whether `name` is a temporary name of a file named `target_name`, of this
// build or of an earlier one.
constexpr bool is_temporary_name(std::string_view name, std::string_view target_name) {
    if (!name.starts_with(target_name)) return false;
    name.remove_prefix(target_name.size());
    if (!name.starts_with(TEMPORARY_MARK)) return false;
    name.remove_prefix(TEMPORARY_MARK.size());
    if (name.size() == 2 * TEMPORARY_RANDOM_BYTES && detail::all_of_digits(name, true)) return true;
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && detail::all_of_digits(name.substr(0, dash), false) &&
           detail::all_of_digits(name.substr(dash + 1), false);
}

}  // namespace tavrino::platform
