#pragma once
// Finds the installed WebView2 runtime the documented ways: the loader's
// GetAvailableCoreWebView2BrowserVersionString when a loader ships beside
// the program, else the runtime's EdgeUpdate client keys in the registry.

#include <optional>
#include <string>

namespace tavrino::platform::windows {

// The installed runtime's version ("120.0.2210.91"); nothing when there is
// no usable runtime for this user.
std::optional<std::wstring> installed_runtime_version();

}  // namespace tavrino::platform::windows
