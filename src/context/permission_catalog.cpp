/*
 * Turns the compile-time manifest data into the catalog held at run time. For each data record,
 * build_manifest makes the default group, an optional scope permission, then one allow and one
 * deny permission per command. Insertions follow key order, so the sorted maps mostly grow at
 * their end without searching.
 */
#include "context/permission_catalog.hpp"

#include <utility>
#include <vector>

#include "context/catalog_data.hpp"

namespace tavrino::context {

namespace {

// The command list is a one-element view into static data; the fields not named here keep their
// absent or empty defaults.
CommandPermission allow_permission(ConstText id, ConstTextList command) {
    return CommandPermission{.permission_id = id, .commands_allowed = command};
}

CommandPermission deny_permission(ConstText id, ConstTextList command) {
    return CommandPermission{.permission_id = id, .commands_denied = command};
}

// One JSON object {"url": pattern} per address pattern, in the given order.
std::vector<json::Value> url_scope_entries(ConstTextList patterns) {
    std::vector<json::Value> entries;
    entries.reserve(patterns.size());
    for (std::string_view pattern : patterns) {
        // A fresh object is needed on each pass, because the previous one was moved into the list.
        json::Object entry;
        (void)entry.insert("url", json::Value(pattern));
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

PermissionManifest build_manifest(const catalog_data::ManifestData& data) {
    PermissionManifest manifest;
    manifest.default_set = PermissionGroup{.group_id = catalog_data::DEFAULT_GROUP_ID,
                                           .group_note = "",
                                           .members = data.default_members};

    PermissionMap& permissions = manifest.permissions_by_id;
    // An empty identifier marks a manifest without address patterns.
    const bool scoped = !data.scope_permission_id.empty();
    // With the opener's three commands and its scope permission this reserves 2 * 3 + 1 = 7
    // entries, so the array is allocated once.
    permissions.reserve(2 * data.commands.size() + (scoped ? 1 : 0));
    if (scoped) {
        (void)manifest_entry_insert(
            permissions, data.scope_permission_id,
            CommandPermission{.permission_id = data.scope_permission_id,
                              .scope_allow = url_scope_entries(data.scope_urls)});
    }
    // Identifiers ascend (checked at compile time), so each permission is made
    // directly at the end of the map's array.
    for (std::size_t i = 0; i < data.commands.size(); ++i) {
        (void)permissions.insert_made(data.allow_ids[i], [&] {
            // A view of just command i: for the opener, i = 1 gives {"open_url"}.
            return allow_permission(data.allow_ids[i], data.commands.subspan(i, 1));
        });
    }
    // A separate loop, since "allow-" sorts before "deny-". Alternating the two kinds would put
    // later allow entries in the middle of the array, with a search and a shift each time.
    for (std::size_t i = 0; i < data.commands.size(); ++i) {
        (void)permissions.insert_made(data.deny_ids[i], [&] {
            return deny_permission(data.deny_ids[i], data.commands.subspan(i, 1));
        });
    }
    return manifest;
}

}  // namespace

PermissionCatalog build_permission_catalog() {
    PermissionCatalog catalog;
    catalog.reserve(catalog_data::MANIFEST_COUNT);
    // A repeated key would replace the earlier manifest, and the discarded result would hide it.
    for (const catalog_data::ManifestData& data : catalog_data::MANIFESTS) {
        (void)catalog_insert(catalog, data.key, build_manifest(data));
    }
    return catalog;
}

}  // namespace tavrino::context
