/*
 * Builds the application context from an empty asset table and checks the values it comes out
 * with: identity, content address, packaging defaults, and the absence of embedded files and
 * presets. The context tests get a fresh context from one helper, so they share no state and can
 * run in any order. The last test needs no context: it calls the runtime folder function directly
 * with a setup it fills in step by step.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

namespace tavrino::context {
namespace {

AppContext built() {
    auto context = build_app_context(AssetTable{});
    EXPECT_TRUE(context.has_value());
    return std::move(*context);
}

TEST(AppContext, CarriesTheProgramsIdentityAndPackageDetails) {
    const AppContext c = built();
    EXPECT_EQ(c.settings.schema_ref, std::nullopt);
    EXPECT_EQ(c.settings.app_name, "Tavrino KUV");
    EXPECT_EQ(c.settings.executable_name, "Tavrino KUV");
    EXPECT_EQ(c.settings.version_text, "1.0.0");
    EXPECT_EQ(c.settings.app_identifier, "com.kuvbrenta.tavrino");
    EXPECT_EQ(c.package.display_name, "Tavrino KUV");
    EXPECT_EQ(c.package.release_version, (ReleaseVersion{1, 0, 0, {}, {}}));
    EXPECT_EQ(c.package.author_text, "KUV Dorvane");
    EXPECT_EQ(c.package.summary_text, "Tavrino \u00b7 KUV Dorvane");
    EXPECT_EQ(c.package.package_id, "tavrino-kuv");
    EXPECT_FALSE(c.app_icon_bytes.has_value());
    EXPECT_FALSE(c.global_api_scripts.has_value());
    EXPECT_FALSE(c.access_rules.app_manifest_present);
}

TEST(AppContext, ContentSourceIsTheApplicationAddressWithItsSlash) {
    const AppContext c = built();
    ASSERT_TRUE(c.settings.content_source.has_value());
    const auto* source = std::get_if<AddressSource>(&*c.settings.content_source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->address.href(), "https://tavrino.kuvbrenta.com/");
    // The address is given here without its final slash, yet must equal the parsed one above.
    // Parsing adds the root path, so both forms become the same value.
    EXPECT_EQ(source->address, *url::parse_address("https://tavrino.kuvbrenta.com"));
    EXPECT_FALSE(c.settings.dev_server_address.has_value());
}

TEST(AppContext, PackagingSettingsHoldTheIconsAndTheDefaults) {
    // Binding the reference to a member of the returned temporary keeps the whole context alive
    // until the end of the test, so p does not dangle.
    const PackagingSettings& p = built().settings.packaging;
    EXPECT_EQ(p.icon_files, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.ico"}));
    EXPECT_EQ(p.runtime_setup.kind, RuntimeSetupKind::download_bootstrapper);
    EXPECT_TRUE(p.runtime_setup.silent);
    EXPECT_EQ(p.rpm_release, "1");
    EXPECT_EQ(p.macos_minimum_system_version, "10.13");
    EXPECT_EQ(p.ios_minimum_system_version, "15.0");
    EXPECT_EQ(p.dmg_window_width, 660u);
    EXPECT_EQ(p.dmg_window_height, 400u);
    EXPECT_EQ(p.android_min_sdk, 24u);
    EXPECT_TRUE(p.deb_files.empty() && p.rpm_files.empty() && p.appimage_files.empty() &&
                p.macos_files.empty());
}

TEST(AppContext, EmbedsNoFileAndNoSettings) {
    const AppContext c = built();
    EXPECT_FALSE(c.assets.asset_get("index.html").has_value());
    EXPECT_FALSE(c.assets.asset_get("").has_value());
    EXPECT_TRUE(c.assets.asset_iterate().empty());
    EXPECT_TRUE(c.assets.asset_script_hashes("index.html").empty());
    EXPECT_TRUE(c.settings.window_presets.empty());
    EXPECT_TRUE(c.settings.extension_settings.empty());
    EXPECT_FALSE(c.settings.security.content_policy.has_value());
    EXPECT_TRUE(c.settings.security.inline_capabilities.empty());
}

// The folder is resolved against the executable's parent: "apps/Tavrino KUV.exe" with "runtime"
// gives "apps/runtime". A kind other than fixed_runtime gives nothing, whatever the path.
TEST(FixedRuntimeFolder, IsSetOnlyForARuntimeKeptBesideTheExecutable) {
    const std::filesystem::path exe = std::filesystem::path("apps") / "Tavrino KUV.exe";
    RuntimeSetup setup;  // download_bootstrapper
    EXPECT_EQ(fixed_runtime_folder(setup, exe), std::nullopt);
    setup.kind = RuntimeSetupKind::fixed_runtime;
    setup.fixed_folder = "runtime";
    EXPECT_EQ(fixed_runtime_folder(setup, exe), std::filesystem::path("apps") / "runtime");
    EXPECT_EQ(fixed_runtime_folder(setup, std::nullopt), std::nullopt);
    // A bare file name has an empty parent path, so there is no folder to resolve against, and the
    // answer is the same as for an unknown executable.
    EXPECT_EQ(fixed_runtime_folder(setup, std::filesystem::path("bare.exe")), std::nullopt);
}

}  // namespace
}  // namespace tavrino::context
