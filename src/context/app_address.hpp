#pragma once
// The address of the remote web application, a build setting. Each program
// target compiles app_address.inc with its own value, so a test build can
// point at a local site while the library code stays the same.

#include <string_view>

namespace tavrino::context {

extern const std::string_view APP_ADDRESS;

}  // namespace tavrino::context
