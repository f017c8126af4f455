/*
 * Converts text in two passes: the system first reports the length needed, then fills a string of
 * exactly that size.
 */
#pragma once
// UTF-8 <-> UTF-16 for the system's wide-character interfaces. Invalid
// sequences become U+FFFD, as the system's own conversion does.

#include <windows.h>

#include <string>
#include <string_view>

namespace tavrino::platform::windows {

inline std::wstring to_wide(std::string_view text) {
    // The system call treats a zero length as an error, so empty text returns early.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The explicit length means the text needs no final zero and none is counted: the two bytes of
    // "é" give 1.
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), count);
    return out;
}

inline std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), count, nullptr, nullptr);
    return out;
}

}  // namespace tavrino::platform::windows
