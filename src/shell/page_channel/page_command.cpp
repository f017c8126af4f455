/*
 * Finds a header by a linear scan that folds only A to Z; the returned pointer refers into the
 * caller's list and holds only while that list stays unchanged.
 */
#include "shell/page_channel/page_command.hpp"

#include <algorithm>

namespace tavrino::shell::page_channel {

const std::string* find_header(const HeaderList& headers, std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const Header& header : headers) {
        if (std::ranges::equal(header.name, name, {}, lower, lower)) return &header.value;
    }
    return nullptr;
}

}  // namespace tavrino::shell::page_channel
