/*
 * Picks one usable WebView2 runtime and keeps the entry point through which its environment is
 * created. The search tries a loader library first and then the registered client library, per
 * user before per machine. A candidate counts only once its version text parses and its needed
 * exports are found; otherwise the search moves on. Success sets exactly one of the two creation
 * pointers, and create_environment chooses its route by that. The chosen library is pinned in the
 * process before its handle moves into the result.
 */
#include "platform/windows/webview2/runtime_loader.hpp"

#include <array>
#include <cwctype>
#include <utility>

#include "platform/windows/handles.hpp"

namespace tavrino::platform::windows::webview2 {
namespace {

// The installed runtime's registration with its updater: per user, then per
// machine, in the 32-bit view of the registry.
constexpr wchar_t CLIENT_STATE_KEY[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t FOLDER_VALUE[] = L"EBWebView";
// Begins with a backslash because it is appended to a folder that ends in its version, as in
// "...\120.0.2210.91". The x64 part ties this route to a 64-bit process.
constexpr wchar_t CLIENT_LIBRARY[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char CLIENT_CREATE[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr std::array<unsigned long, 4> OLDEST_VERSION{86, 0, 616, 0};

constexpr wchar_t LOADER_LIBRARY[] = L"WebView2Loader.dll";
constexpr char LOADER_CREATE[] = "CreateCoreWebView2EnvironmentWithOptions";
constexpr char LOADER_VERSION[] = "GetAvailableCoreWebView2BrowserVersionString";

// "120.0.2210.91": four decimal numbers, none above 65535.
std::optional<std::array<unsigned long, 4>> parse_version(std::wstring_view text) {
    std::array<unsigned long, 4> parts{};
    std::size_t part = 0;
    std::size_t digits = 0;
    for (const wchar_t c : text) {
        if (c == L'.') {
            // Refuses an empty component ("86..616.0") and a fourth dot, which would move `part`
            // past the array.
            if (digits == 0 || ++part == parts.size()) return std::nullopt;
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            parts[part] = parts[part] * 10 + static_cast<unsigned long>(c - L'0');
            // The digit cap also refuses long runs of leading zeros such as "000086". Since both
            // limits are checked after each digit, the multiplication cannot overflow: 65535
            // passes, 65536 does not.
            if (++digits > 5 || parts[part] > 0xFFFF) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Exactly three dots and a last digit are required: "86.0.616" stops at part 2, and
    // "86.0.616." ends with no digits.
    if (part != parts.size() - 1 || digits == 0) return std::nullopt;
    return parts;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The value, when it is a text of at most MAX_PATH characters.
std::optional<std::wstring> registered_folder(HKEY root) {
    // One element more than MAX_PATH leaves room for the terminator. The size is passed in bytes,
    // and a longer value makes the call fail instead of being cut.
    std::array<wchar_t, MAX_PATH + 1> text{};
    DWORD size = sizeof text;
    if (::RegGetValueW(root, CLIENT_STATE_KEY, FOLDER_VALUE, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY,
                       nullptr, text.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(text.data());
}

// The library stays loaded until the process ends, whatever frees it: the
// runtime's threads and late callbacks run its code after the last
// reference this program holds is gone.
void keep_loaded(HMODULE library) {
    // A module handle is the address the module is loaded at, so it serves as the address to look
    // up. The pin is never undone, and `pinned` needs no release.
    HMODULE pinned = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(library), &pinned);
}

template <class Function>
Function export_of(HMODULE library, const char* name) {
    // A missing export comes back as null, so callers test the pointer before they use or store
    // it.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace

std::optional<RuntimeFolder> read_runtime_folder(std::wstring_view value) {
    while (!value.empty() && value.back() == L'\0') value.remove_suffix(1);
    // Checked after trailing terminators are stripped, so a value made only of them counts as
    // empty.
    if (value.empty() || value.size() > MAX_PATH) return std::nullopt;
    const std::size_t slash = value.find_last_of(L'\\');
    if (slash == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view version = value.substr(slash + 1);
    const auto parts = parse_version(version);
    // A trailing backslash in the value leaves an empty version, which fails to parse here.
    if (!parts || *parts < OLDEST_VERSION) return std::nullopt;
    return RuntimeFolder{std::wstring(version), std::wstring(value) + CLIENT_LIBRARY};
}

std::optional<InstalledRuntime> InstalledRuntime::find() {
    InstalledRuntime runtime;
    // Only beside the program and in the system folder: a loader in the
    // current folder or on PATH could be anyone's.
    if (unique_hmodule loader(
            ::LoadLibraryExW(LOADER_LIBRARY, nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
        loader) {
        const auto version_of = export_of<LoaderVersionFn>(loader.get(), LOADER_VERSION);
        const auto create = export_of<LoaderCreateEnvironmentFn>(loader.get(), LOADER_CREATE);
        wchar_t* raw = nullptr;
        // The null folder asks for the installed runtime's version. If the call fails or gives no
        // text, the loader is released and the search goes on to the registry.
        if (version_of != nullptr && create != nullptr && SUCCEEDED(version_of(nullptr, &raw)) &&
            raw != nullptr) {
            const unique_co_text owned(raw);
            // "120.0.2210.91 beta": the version comes first.
            std::wstring_view text(raw);
            // Without a space, find gives npos and substr keeps the whole text. The view points
            // into `raw`, so the version is copied out before `owned` frees it.
            text = text.substr(0, text.find(L' '));
            if (parse_version(text)) {
                runtime.version_ = std::wstring(text);
                runtime.loader_create_ = create;
                keep_loaded(loader.get());
                runtime.library_ = std::move(loader);
                return runtime;
            }
        }
    }

    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const auto value = registered_folder(root);
        if (!value) continue;
        const auto folder = read_runtime_folder(*value);
        if (!folder || !is_file(folder->client_library)) continue;
        // The altered search path lets the library find its own dependencies in its folder instead
        // of the program's.
        unique_hmodule library(::LoadLibraryExW(folder->client_library.c_str(), nullptr,
                                                LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!library) continue;
        const auto create = export_of<CreateEnvironmentInternalFn>(library.get(), CLIENT_CREATE);
        if (create == nullptr) continue;
        runtime.version_ = folder->version;
        runtime.client_create_ = create;
        // Pinned while `library` still holds the handle; after the move below, get() would no
        // longer give it.
        keep_loaded(library.get());
        runtime.library_ = std::move(library);
        return runtime;
    }
    return std::nullopt;
}

HRESULT InstalledRuntime::create_environment(PCWSTR user_data_folder, EnvironmentOptions* options,
                                             EnvironmentCompletedHandler* handler) const {
    // find() sets one of the two pointers before it returns a runtime, so when this one is null
    // the other is valid.
    if (loader_create_ != nullptr)
        return loader_create_(nullptr, user_data_folder, options, handler);
    return client_create_(true, RuntimeKind::installed, user_data_folder, options, handler);
}

}  // namespace tavrino::platform::windows::webview2
