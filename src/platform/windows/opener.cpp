// Opening with the system on Windows: ShellExecuteExW with the default verb,
// or, for a folder, a file-manager window showing it
// (SHOpenFolderAndSelectItems), with the "explore" verb as the fallback. A
// named program is started through ShellExecuteExW with the target as its
// one, quoted, argument. Items are shown selected with
// SHOpenFolderAndSelectItems, one window per folder that holds them.

#include "platform/opener.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_resource.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform {
namespace {

using windows::describe_system_error;
using windows::quoted_argument;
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

// The system error code of a failed ShellExecuteExW's SE_ERR_* answer
// (hInstApp); 0 for one that has none.
constexpr DWORD code_of_shell_answer(INT_PTR answer) {
    switch (answer) {
        case SE_ERR_FNF:
        case SE_ERR_PNF:
        case SE_ERR_ACCESSDENIED:
        case SE_ERR_OOM:
            return static_cast<DWORD>(answer);  // the same numbers
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            return 0;
    }
}

// ShellExecuteExW with the opener's record: no flags, no window, the given
// verb (null: the default one), normal show state; parameters only when a
// program is started with an argument.
Result<> shell_execute(const std::wstring& file, const wchar_t* verb,
                       const wchar_t* parameters = nullptr) {
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;
    record.fMask = 0;
    record.hwnd = nullptr;
    record.lpVerb = verb;
    record.lpFile = file.c_str();
    record.lpParameters = parameters;
    record.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&record)) return {};
    DWORD code = ::GetLastError();
    // The shell's own message about the failure may have reset the last
    // error on the way out (Wine's does): the answer in hInstApp says why.
    if (code == ERROR_SUCCESS)
        code = code_of_shell_answer(reinterpret_cast<INT_PTR>(record.hInstApp));
    return fail("ShellExecuteExW failed: " + describe_system_error(code));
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

// The folder that holds the item at the absolute path `item`; empty for a
// drive or share root, which no folder holds.
std::wstring holding_folder(const std::wstring& item) {
    std::size_t end = item.size();
    while (end > 0 && (item[end - 1] == L'\\' || item[end - 1] == L'/')) --end;
    const std::size_t separator = item.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
    if (separator == std::wstring::npos || separator + 1 >= end) return {};
    std::wstring folder = item.substr(0, separator);
    // "C:" names the drive's current folder; its root is "C:\".
    if (folder.size() == 2 && folder[1] == L':') folder.push_back(L'\\');
    if (folder.empty() || folder.ends_with(L"\\\\")) return {};
    return folder;
}

// One folder's window with the given items selected.
Result<> show_selected(const std::wstring& folder, const std::vector<std::wstring>& items) {
    const unique_item_list folder_items(::ILCreateFromPathW(folder.c_str()));
    if (!folder_items) return fail(describe_system_error(::GetLastError()));
    std::vector<unique_item_list> owned;
    std::vector<PCUITEMID_CHILD> selected;
    for (const std::wstring& item : items) {
        unique_item_list list(::ILCreateFromPathW(item.c_str()));
        if (!list) return fail(describe_system_error(::GetLastError()));
        selected.push_back(::ILFindLastID(list.get()));
        owned.push_back(std::move(list));
    }
    const HRESULT shown = ::SHOpenFolderAndSelectItems(
        folder_items.get(), static_cast<UINT>(selected.size()), selected.data(), 0);
    if (shown != S_OK) return fail(describe_system_error(static_cast<DWORD>(shown)));
    return {};
}

}  // namespace

// The signature is the Linux build's too, which moves both into the program's
// argument vector; here they are only read.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Result<> open_with_program(std::string program, std::string target) {
    if (program.empty()) return fail("no program named");
    const std::wstring parameters = quoted_argument(to_wide(target));
    return shell_execute(to_wide(program), nullptr, parameters.c_str());
}

Result<> reveal_in_file_manager(const std::vector<std::string>& paths) {
    // Each folder once, in the order of its first item; roots on their own.
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> folders;
    std::vector<std::wstring> roots;
    for (const std::string& path : paths) {
        auto absolute = full_path(to_wide(path));
        if (!absolute) return std::unexpected(std::move(absolute.error()));
        std::wstring folder = holding_folder(*absolute);
        if (folder.empty()) {
            roots.push_back(std::move(*absolute));
            continue;
        }
        auto found = std::ranges::find(folders, folder,
                                       &std::pair<std::wstring, std::vector<std::wstring>>::first);
        if (found == folders.end()) {
            folders.emplace_back(std::move(folder), std::vector<std::wstring>{});
            found = std::prev(folders.end());
        }
        found->second.push_back(std::move(*absolute));
    }
    // Joins the apartment the thread already has, if any; never undone.
    (void)::CoInitialize(nullptr);
    Result<> outcome;
    for (const auto& [folder, items] : folders) {
        auto shown = show_selected(folder, items);
        if (!shown && outcome) outcome = std::move(shown);
    }
    for (const std::wstring& root : roots) {
        auto shown = show_folder(root);
        if (!shown && outcome) outcome = std::move(shown);
    }
    return outcome;
}

std::string file_name_case_fold(std::string_view name) {
    std::wstring wide = to_wide(name);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    // The invariant mapping, one character for one, like the file system's.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(),
                        size, nullptr, nullptr, 0) != size) {
        return std::string(name);
    }
    return windows::to_utf8(upper);
}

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
