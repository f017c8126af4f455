#pragma once
// The record in which the build fixes everything the window shell has to know
// about the application. Built once per process by build_app_context.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "context/access_rules.hpp"
#include "context/asset_table.hpp"
#include "context/release_version.hpp"
#include "platform/icon_image.hpp"
#include "url/url.hpp"

namespace tavrino::context {

using platform::IconImage;

inline constexpr std::string_view APP_IDENTIFIER = "com.kuvbrenta.tavrino";
inline constexpr std::string_view PRODUCT_NAME = "Tavrino KUV";
inline constexpr std::string_view VERSION_TEXT = "1.0.0";
inline constexpr std::string_view AUTHOR_TEXT = "KUV Dorvane";
inline constexpr std::string_view SUMMARY_TEXT = "Tavrino \u00b7 KUV Dorvane";
inline constexpr std::string_view PACKAGE_ID = "tavrino-kuv";

// Where the application's pages come from.
struct AddressSource {
    url::Url address;
};
struct DirectorySource {
    std::filesystem::path folder;
};
struct FileListSource {
    std::vector<std::filesystem::path> files;
};
using ContentSource = std::variant<AddressSource, DirectorySource, FileListSource>;

// A content-security policy: one text, or directive name -> sources.
using ContentPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

// Extra response headers for served files.
struct ResponseHeaders {
    std::optional<std::string> access_control_allow_credentials, access_control_allow_headers,
        access_control_allow_methods, access_control_expose_headers, access_control_max_age,
        cross_origin_embedder_policy, cross_origin_opener_policy, cross_origin_resource_policy,
        permissions_policy, service_worker_allowed, timing_allow_origin, x_content_type_options,
        x_frame_options;
};

struct SecuritySettings {
    std::optional<ContentPolicy> content_policy;
    std::optional<ContentPolicy> dev_content_policy;
    std::vector<json::Value> inline_capabilities;
    std::optional<ResponseHeaders> response_headers;
    bool freeze_prototype = false;
    bool disable_content_policy_changes = false;
    std::vector<std::string> dangerous_remote_domain_access;
};

// A window that the shell creates when its event loop starts.
struct WindowPreset {
    std::string label;
    std::string title;
};

enum class RuntimeSetupKind : std::uint8_t {
    skip_runtime,
    download_bootstrapper,
    embedded_bootstrapper,
    offline_installer,
    fixed_runtime,
};

// How the Windows installer provides the web-view runtime.
struct RuntimeSetup {
    RuntimeSetupKind kind = RuntimeSetupKind::download_bootstrapper;
    bool silent = true;
    std::filesystem::path fixed_folder;  // fixed_runtime only
};

struct PackagingSettings {
    std::vector<std::string> icon_files;
    RuntimeSetup runtime_setup;
    std::string rpm_release = "1";
    std::string macos_minimum_system_version = "10.13";
    std::string ios_minimum_system_version = "15.0";
    std::uint32_t dmg_window_width = 660;
    std::uint32_t dmg_window_height = 400;
    std::int32_t dmg_app_x = 180, dmg_app_y = 170;
    std::int32_t dmg_applications_link_x = 480, dmg_applications_link_y = 170;
    std::uint32_t android_min_sdk = 24;
    std::map<std::string, std::string> deb_files, rpm_files, appimage_files, macos_files;
    std::optional<std::string> publisher, homepage, copyright, category, short_description,
        long_description, license;
    std::optional<std::vector<std::string>> targets, resources, external_binaries;
};

struct ContextSettings {
    // Identity.
    std::optional<std::string> schema_ref;
    std::optional<std::string> app_name;
    std::optional<std::string> executable_name;
    std::optional<std::string> version_text;
    std::string app_identifier;
    // Application settings.
    std::vector<WindowPreset> window_presets;
    SecuritySettings security;
    // Build settings.
    std::optional<url::Url> dev_server_address;
    std::optional<ContentSource> content_source;
    PackagingSettings packaging;
    std::map<std::string, json::Value> extension_settings;
};

struct PackageDetails {
    std::string display_name;
    ReleaseVersion release_version;
    std::string_view author_text;
    std::string_view summary_text;
    std::string_view package_id;
};

struct AppContext {
    ContextSettings settings;
    AssetTable assets;
    std::optional<IconImage> startup_window_icon;
    std::optional<std::vector<std::uint8_t>> app_icon_bytes;
    PackageDetails package;
    AccessRules access_rules;
    std::optional<std::vector<std::string>> global_api_scripts;
};

// Builds the whole record. Its only failures, an address or a version text
// that does not parse (the constants rule both out), come back as errors that
// the context thread turns into a fatal stop.
Result<AppContext> build_app_context(const AssetTable& assets);

// The folder that the browser-folder variable names for `fixed_runtime`: the
// executable's folder joined with the configured folder; nothing for every
// other kind, or when the executable's folder is unknown.
std::optional<std::filesystem::path> fixed_runtime_folder(
    const RuntimeSetup& setup, const std::optional<std::filesystem::path>& executable);

// The executable's icon at the system icon size; nothing when it cannot be
// loaded.
std::optional<IconImage> load_default_window_icon();

}  // namespace tavrino::context
