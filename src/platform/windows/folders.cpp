// Per-user folders and the user's interface language on Win32.

#include "platform/folders.hpp"

#include <windows.h>
// After windows.h, which they build on. initguid.h makes knownfolders.h
// define the folder identifiers here rather than take them from libuuid,
// whose one object holds every identifier of the system.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <source_location>
#include <vector>

#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    wchar_t* raw = nullptr;
    // The caller frees the text even when the call fails.
    const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &raw);
    const windows::unique_co_text path(raw);
    if (FAILED(result) || raw == nullptr) return std::nullopt;
    return std::filesystem::path(raw);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_base() {
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_app_data_base() {
    return known_folder(FOLDERID_LocalAppData);
}

Result<> create_folder_tree(const std::filesystem::path& folder) {
    // The system's words only: the caller names the folder. The error
    // records the line that found the fault.
    const auto failure = [](DWORD code,
                            std::source_location where = std::source_location::current()) {
        return fail(windows::describe_system_error(code), where);
    };
    // The missing levels, deepest first, down to the first one that exists.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path level = folder; !level.empty(); level = level.parent_path()) {
        const DWORD attributes = ::GetFileAttributesW(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failure(ERROR_ALREADY_EXISTS);
            break;
        }
        missing.push_back(level);
        if (level.parent_path() == level) break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::CreateDirectoryW(level->c_str(), nullptr)) continue;
        const DWORD code = ::GetLastError();
        // Made by someone else in the meantime: fine if it is a folder.
        const DWORD attributes = ::GetFileAttributesW(level->c_str());
        if (code != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return failure(code);
        }
    }
    return {};
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return windows::to_utf8(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(windows::to_wide(text));
}

std::string user_locale_name() {
    // The language of the user's interface, not the format locale.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = ::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT),
                                          name, LOCALE_NAME_MAX_LENGTH, 0);
    if (length <= 1) return {};
    return windows::to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace tavrino::platform
