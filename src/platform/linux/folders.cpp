// Per-user folders after the XDG base-directory rules, and the user's
// language from the locale settings.

#include "platform/folders.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tavrino::platform {
namespace {

// $VARIABLE when it holds an absolute path (relative values are to be
// ignored), else $HOME joined with `fallback`.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr) {
        std::filesystem::path path(value);
        if (path.is_absolute()) return path;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    std::filesystem::path home_path(home);
    if (!home_path.is_absolute()) return std::nullopt;
    return home_path / fallback;
}

// Used when the settings name no language.
constexpr std::string_view DEFAULT_LOCALE_NAME = "en-US";

// "fr_FR.UTF-8@euro" -> "fr-FR"; "C" and "POSIX" name no language.
std::string locale_name_from(std::string_view setting) {
    setting = setting.substr(0, setting.find_first_of(".@"));
    if (setting.empty() || setting == "C" || setting == "POSIX") return {};
    std::string name(setting);
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_base() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> local_app_data_base() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

Result<> create_folder_tree(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
    return {};
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string user_locale_name() {
    // The first of the settings that the C library's locale rules consult.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string name = locale_name_from(value);
        return name.empty() ? std::string(DEFAULT_LOCALE_NAME) : name;
    }
    return std::string(DEFAULT_LOCALE_NAME);
}

}  // namespace tavrino::platform
