#include "platform/page_protocol.hpp"

namespace tavrino::platform {

// The Windows web view reaches a custom protocol "x" as http://x.localhost/.
PageProtocol page_protocol() {
    return {.os_name = "windows", .ipc_base_address = "http://ipc.localhost/"};
}

}  // namespace tavrino::platform
