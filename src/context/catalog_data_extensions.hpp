#pragma once
// Command names, default groups and the address scope of the two extensions
// that carry permission data: the address opener and the window-state store.

#include <string_view>

namespace tavrino::context::catalog_data {

inline constexpr std::string_view OPENER_COMMANDS[] = {"open_path", "open_url",
                                                       "reveal_item_in_dir"};
// The opener's one permission that names no command and brings address
// patterns instead.
inline constexpr std::string_view OPENER_SCOPE_PERMISSION = "allow-default-urls";
inline constexpr std::string_view OPENER_SCOPE_URLS[] = {"mailto:*", "tel:*", "http://*",
                                                         "https://*"};
inline constexpr std::string_view OPENER_DEFAULT[] = {"allow-open-url", "allow-reveal-item-in-dir",
                                                      "allow-default-urls"};

inline constexpr std::string_view WINDOW_STATE_COMMANDS[] = {"filename", "restore_state",
                                                             "save_window_state"};
inline constexpr std::string_view WINDOW_STATE_DEFAULT[] = {"allow-filename", "allow-restore-state",
                                                            "allow-save-window-state"};

}  // namespace tavrino::context::catalog_data
