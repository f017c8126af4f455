#pragma once
// The page-bridge script: the page side of the page channel, run at document
// start in every page.

#include <string>
#include <string_view>

namespace tavrino::shell::page_channel {

// The operating-system name the page-bridge script carries.
#ifdef _WIN32
inline constexpr std::string_view BRIDGE_OS_NAME = "windows";
inline constexpr std::string_view IPC_BASE_ADDRESS = "http://ipc.localhost/";
#else
inline constexpr std::string_view BRIDGE_OS_NAME = "linux";
inline constexpr std::string_view IPC_BASE_ADDRESS = "ipc://localhost/";
#endif

// Defines the frozen globals `__SHELL__` (invoke, deliver, os) and `ipc`
// (postMessage). `invoke(command, args, options)` gives a promise; it sends
// through the custom protocol and, when that cannot be reached, through a
// posted message.
std::string page_bridge_script(std::string_view invoke_key, std::string_view os_name,
                               std::string_view ipc_base_address);

}  // namespace tavrino::shell::page_channel
