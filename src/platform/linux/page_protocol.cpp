#include "platform/page_protocol.hpp"

namespace tavrino::platform {

// WebKitGTK hands requests to a registered URI scheme as they are.
PageProtocol page_protocol() {
    return {.os_name = "linux", .ipc_base_address = "ipc://localhost/"};
}

}  // namespace tavrino::platform
