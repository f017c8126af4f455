#include "platform/windows/webview_runtime/runtime_probe.hpp"

#include <windows.h>

#include <array>

#include "platform/windows/handles.hpp"

namespace tavrino::platform::windows {
namespace {

// The loader's entry, as documented: a runtime folder (null: the installed
// runtime) and the version text, which the caller frees with CoTaskMemFree.
using GetVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// The runtime's client key under EdgeUpdate, and its version value "pv".
constexpr wchar_t CLIENT_KEY[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t VERSION_VALUE[] = L"pv";

bool is_usable_version(std::wstring_view version) {
    return !version.empty() && version != L"0.0.0.0";
}

std::optional<std::wstring> version_from_loader() {
    // Only beside the program and in the system folders: a loader in the
    // current folder or on PATH could be anyone's.
    const unique_hmodule loader(
        ::LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                         LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!loader) return std::nullopt;
    const auto get_version = reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(
        ::GetProcAddress(loader.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (get_version == nullptr) return std::nullopt;
    wchar_t* raw = nullptr;
    const HRESULT result = get_version(nullptr, &raw);
    const unique_co_text version(raw);
    if (FAILED(result) || raw == nullptr || !is_usable_version(raw)) return std::nullopt;
    return std::wstring(raw);
}

std::optional<std::wstring> version_from_registry() {
    struct Place {
        HKEY root;
        DWORD view;
    };
    // Per machine (kept in the 32-bit view on 64-bit systems), then per user.
    const std::array<Place, 3> places{{
        {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY},
        {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY},
        {HKEY_CURRENT_USER, 0},
    }};
    for (const Place& place : places) {
        wchar_t version[64] = {};
        DWORD size = sizeof version;
        if (::RegGetValueW(place.root, CLIENT_KEY, VERSION_VALUE, RRF_RT_REG_SZ | place.view,
                           nullptr, version, &size) == ERROR_SUCCESS &&
            is_usable_version(version)) {
            return std::wstring(version);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> installed_runtime_version() {
    if (auto version = version_from_loader()) return version;
    return version_from_registry();
}

}  // namespace tavrino::platform::windows
