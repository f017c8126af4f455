// Per-user folders and the user's language on Win32.

#include "platform/folders.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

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
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) return {};
    // The library reports the system's code; the system words it.
    const std::string message =
        error.category() == std::system_category()
            ? windows::describe_system_error(static_cast<DWORD>(error.value()))
            : error.message();
    return fail("cannot create the folder " + windows::to_utf8(folder.native()) + ": " + message);
}

std::string user_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return {};
    return windows::to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace tavrino::platform
