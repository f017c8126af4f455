/*
 * Supplies the built-in facilities' command names and default grants as constant arrays that need
 * no set-up at run time. Command names are spelled with "_", permission identifiers with "-":
 * "app_hide" corresponds to "allow-app-hide" and "deny-app-hide". The default lists are written
 * out as literal texts, so renaming a command means changing its default entry as well. Catalog
 * records hold views of such texts instead of copies, so the arrays have to keep static storage.
 */
#pragma once
// Command names and default groups of the window shell's built-in facilities,
// and the "core" manifest that gathers their default groups. Command lists are
// in ascending byte order; default groups in their own order.

#include <array>
#include <string_view>

namespace tavrino::context::catalog_data {

// A built-in array cannot have zero elements, so the empty list is a std::array. An empty command
// list makes the allow and deny loops of build_manifest add nothing.
inline constexpr std::array<std::string_view, 0> CORE_COMMANDS{};
// These members name the default groups of nine facilities, not single "allow-" permissions.
inline constexpr std::string_view CORE_DEFAULT[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Insert new names in sorted position, since build_manifest appends identifiers in list order.
// Both "_" and "-" sort below the lowercase letters, so names made only of lowercase letters and
// "_" stay ascending once turned into identifiers. A digit sorts between the two characters and
// could change the order: "a1" comes before "a_b", but "a-b" before "a1".
inline constexpr std::string_view CORE_APP_COMMANDS[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "supports_multiple_windows",
    "version",
};
// Grants 8 of the 16 commands: the queries for version, name, identifier and the like, and the
// listener pair. Hiding, showing, exiting, theme and data store commands need a grant of their
// own.
inline constexpr std::string_view CORE_APP_DEFAULT[] = {
    "allow-version",         "allow-name",
    "allow-shell-version",   "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

inline constexpr std::string_view CORE_EVENT_COMMANDS[] = {"emit", "emit_to", "listen", "unlisten"};
inline constexpr std::string_view CORE_EVENT_DEFAULT[] = {"allow-listen", "allow-unlisten",
                                                          "allow-emit", "allow-emit-to"};

inline constexpr std::string_view CORE_IMAGE_COMMANDS[] = {"from_bytes", "from_path", "new", "rgba",
                                                           "size"};
inline constexpr std::string_view CORE_IMAGE_DEFAULT[] = {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"};

// "set_as_window_menu" comes before "set_as_windows_menu_for_nsapp" because "_" sorts below "s".
inline constexpr std::string_view CORE_MENU_COMMANDS[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Covers all 22 menu commands, so a new command left out here would not be granted by default.
inline constexpr std::string_view CORE_MENU_DEFAULT[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

inline constexpr std::string_view CORE_PATH_COMMANDS[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
// Grants all eight path commands; the order differs from the command list, which matters because
// groups compare member by member.
inline constexpr std::string_view CORE_PATH_DEFAULT[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

inline constexpr std::string_view CORE_RESOURCES_COMMANDS[] = {"close"};
inline constexpr std::string_view CORE_RESOURCES_DEFAULT[] = {"allow-close"};

inline constexpr std::string_view CORE_TRAY_COMMANDS[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// Covers all twelve tray commands, those that change the icon or menu included.
inline constexpr std::string_view CORE_TRAY_DEFAULT[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

inline constexpr std::string_view CORE_WEBVIEW_COMMANDS[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Grants only 4 of the 18 commands: three queries and the devtools toggle. Creating, closing,
// moving or clearing data stays outside the default.
inline constexpr std::string_view CORE_WEBVIEW_DEFAULT[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

}  // namespace tavrino::context::catalog_data
