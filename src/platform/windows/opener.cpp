// Opening with the system on Windows: ShellExecuteExW with the default verb,
// or, for a folder, a file-manager window showing it
// (SHOpenFolderAndSelectItems), with the "explore" verb as the fallback.

#include "platform/opener.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string_view>

#include "base/unique_resource.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform {
namespace {

using windows::describe_system_error;
using windows::to_wide;

static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

constexpr DWORD FIRST_PATH_BUFFER = 512;
constexpr std::wstring_view VERBATIM_PREFIX = L"\\\\?\\";

void free_item_list(PIDLIST_ABSOLUTE items) noexcept {
    ::ILFree(items);
}
using unique_item_list = UniqueResource<PIDLIST_ABSOLUTE, &free_item_list>;

// The attributes of the path, of a link's target when the path is a link;
// INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD attributes_following_links(const std::wstring& path) {
    const DWORD own = ::GetFileAttributesW(path.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return own;
    const windows::unique_handle target = windows::own_file_handle(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!target || !::GetFileInformationByHandle(target.get(), &information))
        return INVALID_FILE_ATTRIBUTES;
    return information.dwFileAttributes;
}

// ShellExecuteExW with the opener's record: no flags, no window, the given
// verb (null: the default one), normal show state.
Result<> shell_execute(const std::wstring& file, const wchar_t* verb) {
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;
    record.fMask = 0;
    record.hwnd = nullptr;
    record.lpVerb = verb;
    record.lpFile = file.c_str();
    record.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&record)) return {};
    return fail("ShellExecuteExW failed: " + describe_system_error(::GetLastError()));
}

// A verbatim drive path ("\\?\C:\dir") in its plain form where both name the
// same file: short enough, only backslashes, and no component that the
// plain form would read differently ("." or "..", or a trailing dot or
// blank). Anything else stays verbatim.
std::wstring plain_form(std::wstring path) {
    const std::wstring_view rest = std::wstring_view(path).substr(VERBATIM_PREFIX.size());
    const bool drive =
        rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\' &&
        ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
    if (!drive || rest.size() >= MAX_PATH || rest.find(L'/') != std::wstring_view::npos)
        return path;
    std::size_t start = 3;
    while (start < rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring_view::npos) end = rest.size();
        const std::wstring_view part = rest.substr(start, end - start);
        if (part.empty() || part == L"." || part == L".." || part.back() == L'.' ||
            part.back() == L' ') {
            return path;
        }
        start = end + 1;
    }
    return std::wstring(rest);
}

// The absolute form of `path`, GetFullPathNameW growing its buffer as asked.
Result<std::wstring> full_path(const std::wstring& path) {
    if (path.empty()) return fail("empty path");
    if (std::wstring_view(path).starts_with(VERBATIM_PREFIX)) return plain_form(path);
    std::wstring buffer(FIRST_PATH_BUFFER, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                                buffer.data(), nullptr);
        if (length == 0) return fail(describe_system_error(::GetLastError()));
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);  // the size asked for, its terminating NUL counted
    }
}

// A file-manager window on the folder, the folder itself selected.
Result<> show_folder(const std::wstring& path) {
    auto absolute = full_path(path);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    // Joins the apartment the thread already has, if any; never undone.
    (void)::CoInitialize(nullptr);
    const unique_item_list items(::ILCreateFromPathW(absolute->c_str()));
    if (!items) return fail(describe_system_error(::GetLastError()));
    PCUITEMID_CHILD selected[] = {reinterpret_cast<PCUITEMID_CHILD>(items.get())};
    const HRESULT shown = ::SHOpenFolderAndSelectItems(items.get(), 1, selected, 0);
    if (shown != S_OK) return fail(describe_system_error(static_cast<DWORD>(shown)));
    return {};
}

}  // namespace

bool names_folder(const std::string& target) {
    if (target.empty()) return false;
    const DWORD attributes = attributes_following_links(to_wide(target));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// By value as the interface has it (the Linux build moves the target on).
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Result<> open_with_system(std::string target) {
    const std::wstring file = to_wide(target);
    if (!names_folder(target)) return shell_execute(file, nullptr);
    if (show_folder(file)) return {};
    return shell_execute(file, L"explore");
}

}  // namespace tavrino::platform
