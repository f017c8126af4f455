#pragma once
// Finds the installed web-view runtime and creates its environment, without
// the vendor's loader library: through the runtime's own client library at
// its published place, or through a WebView2Loader.dll beside the program
// (or in the system folder) when there is one.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/handles.hpp"
#include "platform/windows/webview2/interfaces.hpp"

namespace tavrino::platform::windows::webview2 {

// The runtime folder a registry value names, read: its version (the last
// path component, at least 86.0.616.0) and the client library inside it.
// Nothing for a value that cannot name an installed runtime.
struct RuntimeFolder {
    std::wstring version;
    std::wstring client_library;
};
std::optional<RuntimeFolder> read_runtime_folder(std::wstring_view value);

class InstalledRuntime {
public:
    // Looks once: the loader beside the program first, then the per-user and
    // then the per-machine registration. Nothing when no route works.
    static std::optional<InstalledRuntime> find();

    // "120.0.2210.91": the version the options ask to be compatible with.
    const std::wstring& version() const { return version_; }
    bool through_loader() const { return loader_create_ != nullptr; }

    // Starts creating an environment; `handler` is called on this thread's
    // message loop with the result.
    HRESULT create_environment(PCWSTR user_data_folder, EnvironmentOptions* options,
                               EnvironmentCompletedHandler* handler) const;

private:
    InstalledRuntime() = default;

    unique_hmodule library_;  // kept loaded for the life of the process
    std::wstring version_;
    CreateEnvironmentInternalFn client_create_ = nullptr;
    LoaderCreateEnvironmentFn loader_create_ = nullptr;
};

}  // namespace tavrino::platform::windows::webview2
