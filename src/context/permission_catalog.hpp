#pragma once
// The permission catalog that the application context carries.

#include "context/permission_records.hpp"

namespace tavrino::context {

// Makes the twelve manifests from the compile-time data, in key order. The
// texts are not copied: only one array per permission map and the opener's
// scope entries are allocated.
PermissionCatalog build_permission_catalog();

}  // namespace tavrino::context
