/*
 * Fills one context record from compile-time constants and the caller's asset table. The address
 * is parsed first and the version later; the first failure drops the partly filled record and
 * returns an error quoting the input. A separate helper derives the fixed runtime folder from the
 * executable's path.
 */
#include "context/app_context.hpp"

#include "context/app_address.hpp"

namespace tavrino::context {

Result<AppContext> build_app_context(const AssetTable& assets) {
    AppContext context;
    ContextSettings& settings = context.settings;
    settings.app_name = std::string(PRODUCT_NAME);
    settings.executable_name = std::string(PRODUCT_NAME);
    settings.version_text = std::string(VERSION_TEXT);
    settings.app_identifier = std::string(APP_IDENTIFIER);

    std::string address(APP_ADDRESS);
    address += '/';
    auto parsed = url::parse_address(address);
    if (!parsed) {
        return fail("ParseError { input: \"" + address + "\", error: \"" + parsed.error().text +
                    "\" }");
    }
    settings.content_source = AddressSource{std::move(*parsed)};

    settings.packaging.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                     "icons/icon.ico"};
    // Copies only the spans, so the tables behind them must outlive the context.
    context.assets = assets;
    context.startup_window_icon = load_default_window_icon();

    context.package.display_name = std::string(PRODUCT_NAME);
    auto version = parse_release_version(std::string(VERSION_TEXT));
    if (!version) {
        return fail("VersionError { input: \"" + std::string(VERSION_TEXT) + "\", error: \"" +
                    version.error().text + "\" }");
    }
    context.package.release_version = std::move(*version);
    context.package.author_text = AUTHOR_TEXT;
    context.package.summary_text = SUMMARY_TEXT;
    context.package.package_id = PACKAGE_ID;

    context.access_rules = make_access_rules();
    return context;
}

std::optional<std::filesystem::path> fixed_runtime_folder(
    const RuntimeSetup& setup, const std::optional<std::filesystem::path>& executable) {
    if (setup.kind != RuntimeSetupKind::fixed_runtime || !executable) return std::nullopt;
    const std::filesystem::path folder = executable->parent_path();
    // A bare file name such as "app.exe" has an empty parent, so it gives nothing instead of a
    // relative folder.
    if (folder.empty()) return std::nullopt;
    // An absolute `fixed_folder` replaces the executable's folder in this join.
    return folder / setup.fixed_folder;
}

}  // namespace tavrino::context
