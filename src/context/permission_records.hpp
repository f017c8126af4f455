#pragma once
// The records of the permission catalog: a catalog of manifests, each with its
// default group and its permissions by identifier.
//
// Texts and lists of texts are views of the program's constant data (static
// storage), so they stay valid for the whole process and copying a record
// copies its contents in effect, without copying a character. Scope entries
// are JSON values and are owned; the rarely present lists of a permission are
// boxed to keep the 343 records small.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "context/permission_boxed.hpp"
#include "context/permission_map.hpp"

namespace tavrino::context {

// A text or a list of texts in static storage.
using ConstText = std::string_view;
using ConstTextList = std::span<const std::string_view>;

// Target platforms a permission may be limited to, one byte each.
enum class TargetPlatform : std::uint8_t { windows, macos, gnu_linux, android, ios };

struct CommandPermission {
    ConstText permission_id = {};
    std::optional<ConstText> note = std::nullopt;
    ConstTextList commands_allowed = {};
    ConstTextList commands_denied = {};
    BoxedOptional<std::vector<json::Value>> scope_allow = std::nullopt;
    BoxedOptional<std::vector<json::Value>> scope_deny = std::nullopt;
    BoxedOptional<std::vector<TargetPlatform>> platform_list = std::nullopt;
    std::optional<std::uint64_t> format_version = std::nullopt;  // never 0 when present

    friend bool operator==(const CommandPermission& a, const CommandPermission& b) {
        return a.permission_id == b.permission_id && a.note == b.note &&
               std::ranges::equal(a.commands_allowed, b.commands_allowed) &&
               std::ranges::equal(a.commands_denied, b.commands_denied) &&
               a.scope_allow == b.scope_allow && a.scope_deny == b.scope_deny &&
               a.platform_list == b.platform_list && a.format_version == b.format_version;
    }
};

struct PermissionGroup {
    ConstText group_id;
    ConstText group_note;   // present; may be empty
    ConstTextList members;  // in the group's own order

    friend bool operator==(const PermissionGroup& a, const PermissionGroup& b) {
        return a.group_id == b.group_id && a.group_note == b.group_note &&
               std::ranges::equal(a.members, b.members);
    }
};

using PermissionMap = TextKeyMap<CommandPermission>;
using PermissionGroupMap = TextKeyMap<PermissionGroup>;

struct PermissionManifest {
    std::optional<PermissionGroup> default_set;
    PermissionMap permissions_by_id;
    PermissionGroupMap named_sets;
    std::optional<json::Value> scope_schema;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

using PermissionCatalog = TextKeyMap<PermissionManifest>;

// Each puts an entry under its key and gives back the one the key held before.
inline std::optional<PermissionManifest> catalog_insert(PermissionCatalog& catalog, ConstText key,
                                                        PermissionManifest manifest) {
    return catalog.insert(key, std::move(manifest));
}

inline std::optional<CommandPermission> manifest_entry_insert(PermissionMap& permissions,
                                                              ConstText permission_id,
                                                              CommandPermission&& permission) {
    return permissions.insert(permission_id, std::move(permission));
}
inline std::optional<CommandPermission> manifest_entry_insert(PermissionMap& permissions,
                                                              ConstText permission_id,
                                                              const CommandPermission& permission) {
    return permissions.insert(permission_id, permission);
}

}  // namespace tavrino::context
