#pragma once
// Path segments that mean "this folder" and "the folder above": ".", "..", and
// the same with any dot written "%2e" or "%2E".

#include <string_view>

namespace tavrino::url {

constexpr bool is_dot_2e(std::string_view s) {
    return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e';
}

constexpr bool is_single_dot(std::string_view s) {
    return s == "." || is_dot_2e(s);
}

constexpr bool is_double_dot(std::string_view s) {
    if (s == "..") return true;
    if (s.size() == 4)
        return (s[0] == '.' && is_dot_2e(s.substr(1))) ||
               (s[3] == '.' && is_dot_2e(s.substr(0, 3)));
    return s.size() == 6 && is_dot_2e(s.substr(0, 3)) && is_dot_2e(s.substr(3));
}

}  // namespace tavrino::url
