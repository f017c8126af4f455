// Paths on Windows: GetFullPathNameW, and the final path of an open handle.

#include "platform/file_paths.hpp"

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/folders.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"

namespace tavrino::platform {
namespace {

// Sharing everything keeps a query from failing on, or getting in the way of, another program that
// reads, writes or deletes the file.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file or folder itself, or the target of a link, for no access.
windows::unique_handle open_for_query(const std::filesystem::path& path, bool follow_links) {
    // CreateFileW opens folders only with FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT
    // stops at the link itself, so a link whose target is gone still opens when follow_links is
    // false.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return windows::own_file_handle(
        ::CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Codes that say the name leads nowhere. Others, such as access denied or a sharing violation, do
// not prove absence, so path_presence looks further.
bool means_missing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH || code == ERROR_BAD_PATHNAME ||
           code == ERROR_INVALID_DRIVE;
}

// "\\?\C:\x" is "C:\x" and "\\?\UNC\server\share" is "\\server\share".
std::wstring without_long_prefix(std::wstring text) {
    constexpr std::wstring_view UNC = L"\\\\?\\UNC\\";
    constexpr std::wstring_view LONG = L"\\\\?\\";
    // UNC goes first because it starts with LONG too. Tested the other way round,
    // "\\?\UNC\server\share" would become "UNC\server\share", a relative path.
    if (text.starts_with(UNC)) return L"\\\\" + text.substr(UNC.size());
    if (text.starts_with(LONG)) return text.substr(LONG.size());
    return text;
}

}  // namespace

Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                                buffer.data(), nullptr);
        if (length == 0)
            return fail("cannot make " + path_to_utf8(path) +
                        " absolute: " + windows::describe_last_error());
        // On success the length leaves out the terminating NUL; when the buffer is too small it is
        // the size needed, NUL included. A 300-character result first gives 301, the buffer grows
        // to 301, and the next call returns 300, which fits.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(length);
    }
}

PathPresence path_presence(const std::filesystem::path& path, bool follow_links) {
    if (open_for_query(path, follow_links)) return PathPresence::present;
    if (means_missing(::GetLastError())) return PathPresence::missing;
    // Held open without sharing (a paging file) or closed to this user: the
    // entry itself may still be seen.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // For a reparse point these attributes describe the link and say nothing about its target, so
    // the answer stays unknown.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return PathPresence::present;
    return PathPresence::unknown;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    const windows::unique_handle file = open_for_query(path, true);
    // Reads the last error when called, not here, so it has to run before another system call
    // replaces that error.
    const auto failure = [&path] {
        return fail("cannot resolve " + path_to_utf8(path) + ": " + windows::describe_last_error());
    };
    if (!file) return failure();
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // Asks the open handle, not the text, so links are already resolved; the handle must stay
        // open through the retries. The lengths work as in absolute_path.
        const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(),
                                                         static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return failure();
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(without_long_prefix(std::move(buffer)));
        }
        buffer.resize(length);
    }
}

}  // namespace tavrino::platform
