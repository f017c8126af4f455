/*
 * Joins the freshly built catalog with an empty resolution, so no command starts out granted.
 */
#include "context/access_rules.hpp"

#include "context/permission_catalog.hpp"

namespace tavrino::context {

AccessRules make_access_rules() {
    return AccessRules{
        .catalog = build_permission_catalog(), .resolution = {}, .app_manifest_present = false};
}

}  // namespace tavrino::context
