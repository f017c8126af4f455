#pragma once
// The fixed contents of the permission catalog as compile-time data: one
// entry per manifest, in ascending key order, each naming its commands, the
// identifiers made from them, its default group and, for the opener, the
// permission that brings address patterns.

#include <cstddef>
#include <span>
#include <string_view>

#include "context/catalog_data_core.hpp"
#include "context/catalog_data_extensions.hpp"
#include "context/catalog_data_window.hpp"
#include "context/permission_ids.hpp"

namespace tavrino::context::catalog_data {

inline constexpr std::string_view DEFAULT_GROUP_ID = "default";

struct ManifestData {
    std::string_view key;
    std::span<const std::string_view> commands;   // ascending
    std::span<const std::string_view> allow_ids;  // one per command, same order
    std::span<const std::string_view> deny_ids;   // one per command, same order
    std::span<const std::string_view> default_members;
    std::string_view scope_permission_id;  // empty when the manifest has none
    std::span<const std::string_view> scope_urls;
};

template <const auto& COMMANDS>
consteval ManifestData manifest(std::string_view key, std::span<const std::string_view> members,
                                std::string_view scope_permission_id = {},
                                std::span<const std::string_view> scope_urls = {}) {
    return ManifestData{key,
                        COMMANDS,
                        PermissionIds<COMMANDS>::ALLOW,
                        PermissionIds<COMMANDS>::DENY,
                        members,
                        scope_permission_id,
                        scope_urls};
}

inline constexpr ManifestData MANIFESTS[] = {
    manifest<CORE_COMMANDS>("core", CORE_DEFAULT),
    manifest<CORE_APP_COMMANDS>("core:app", CORE_APP_DEFAULT),
    manifest<CORE_EVENT_COMMANDS>("core:event", CORE_EVENT_DEFAULT),
    manifest<CORE_IMAGE_COMMANDS>("core:image", CORE_IMAGE_DEFAULT),
    manifest<CORE_MENU_COMMANDS>("core:menu", CORE_MENU_DEFAULT),
    manifest<CORE_PATH_COMMANDS>("core:path", CORE_PATH_DEFAULT),
    manifest<CORE_RESOURCES_COMMANDS>("core:resources", CORE_RESOURCES_DEFAULT),
    manifest<CORE_TRAY_COMMANDS>("core:tray", CORE_TRAY_DEFAULT),
    manifest<CORE_WEBVIEW_COMMANDS>("core:webview", CORE_WEBVIEW_DEFAULT),
    manifest<CORE_WINDOW_COMMANDS>("core:window", CORE_WINDOW_DEFAULT),
    manifest<OPENER_COMMANDS>("opener", OPENER_DEFAULT, OPENER_SCOPE_PERMISSION, OPENER_SCOPE_URLS),
    manifest<WINDOW_STATE_COMMANDS>("window-state", WINDOW_STATE_DEFAULT),
};

// The builder appends every entry without a search when keys and commands
// come in ascending order, and identifiers are only well formed for commands
// of lower-case letters and "_": both are checked here, once, at compile time.
consteval bool well_ordered() {
    for (std::size_t m = 0; m < std::size(MANIFESTS); ++m) {
        if (m > 0 && !(MANIFESTS[m - 1].key < MANIFESTS[m].key)) return false;
        const auto commands = MANIFESTS[m].commands;
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (c > 0 && !(commands[c - 1] < commands[c])) return false;
            if (commands[c].empty()) return false;
            for (char ch : commands[c]) {
                if (!(ch == '_' || (ch >= 'a' && ch <= 'z'))) return false;
            }
        }
    }
    return true;
}
static_assert(well_ordered(), "catalog keys and command names must be ascending and well formed");

inline constexpr std::size_t MANIFEST_COUNT = std::size(MANIFESTS);

}  // namespace tavrino::context::catalog_data
