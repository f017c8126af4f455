#pragma once
// The system's own description of a Win32 error code.

#include <windows.h>

#include <string>

#include "platform/windows/handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform::windows {

// "Access is denied. (os error 5)": the system's message for `code`, without
// its final line break, then the code.
inline std::string describe_system_error(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const unique_local_text owned(buffer);
    std::wstring message(length != 0 ? std::wstring_view(buffer, length) : std::wstring_view());
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    std::string text = message.empty() ? std::string("unknown error") : to_utf8(message);
    return text + " (os error " + std::to_string(code) + ")";
}

// The description of the calling thread's last error.
inline std::string describe_last_error() {
    return describe_system_error(::GetLastError());
}

}  // namespace tavrino::platform::windows
