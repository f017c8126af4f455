#pragma once
// The permission catalog as one JSON value, in iteration order: manifests by
// key, and per manifest its default group, its permissions with every field
// (absent fields as null), its named groups and its scope schema.

#include "base/json.hpp"
#include "context/permission_records.hpp"

namespace tavrino::tools {

json::Value catalog_to_json(const context::PermissionCatalog& catalog);

}  // namespace tavrino::tools
