#pragma once
// Per-user folders and the user's language.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::platform {

// The per-user roaming application-data folder (Windows: FOLDERID_RoamingAppData;
// Linux: the XDG config folder); nothing when it cannot be resolved.
std::optional<std::filesystem::path> roaming_app_data_base();

// The per-user local application-data folder (Windows: FOLDERID_LocalAppData;
// Linux: the XDG data folder); nothing when it cannot be resolved.
std::optional<std::filesystem::path> local_app_data_base();

// Creates the folder with all missing parents; an existing folder is success.
// The error carries the system's I/O message.
Result<> create_folder_tree(const std::filesystem::path& folder);

// A path as UTF-8 text and back, without the standard library's locale-bound
// conversions (Windows: the system's UTF-16 conversion, invalid sequences
// becoming U+FFFD; Linux: the bytes as they are).
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

// The user's default user-interface language as a locale name ("fr-FR").
std::string user_locale_name();

}  // namespace tavrino::platform
