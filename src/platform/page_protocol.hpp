#pragma once
// What a page is told about this build: the system's name, and the address
// its requests to the page channel's "ipc" protocol go to (the web view
// decides how a custom protocol is reached).

#include <string_view>

namespace tavrino::platform {

struct PageProtocol {
    std::string_view os_name;           // "linux", "windows"
    std::string_view ipc_base_address;  // ends in "/"; a command's path follows
};

// This build's values.
PageProtocol page_protocol();

}  // namespace tavrino::platform
