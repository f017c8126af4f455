#pragma once
// One argument written into a command line so that the C run time and
// CommandLineToArgvW read exactly it back.

#include <string>
#include <string_view>

namespace tavrino::platform::windows {

// Quoted; each quote escaped with a backslash; backslashes doubled where
// they come before a quote (an escaped one or the closing one), and left
// alone elsewhere.
inline std::wstring quoted_argument(std::wstring_view argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

}  // namespace tavrino::platform::windows
