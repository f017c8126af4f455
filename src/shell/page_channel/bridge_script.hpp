#pragma once
// The page-bridge script: the page side of the page channel, run at document
// start in every page.

#include <string>
#include <string_view>

namespace tavrino::shell::page_channel {

// Defines the frozen globals `__SHELL__` (invoke, deliver, os) and `ipc`
// (postMessage). `invoke(command, args, options)` gives a promise; it sends
// through the custom protocol and, when that cannot be reached, through a
// posted message. `os_name` and `ipc_base_address` are the build's
// (platform::page_protocol()).
std::string page_bridge_script(std::string_view invoke_key, std::string_view os_name,
                               std::string_view ipc_base_address);

}  // namespace tavrino::shell::page_channel
