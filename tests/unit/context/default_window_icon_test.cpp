// The default window icon in the built context. Built twice on Windows: with
// the program's resources linked in, and without them (TAVRINO_NO_ICON_RESOURCE),
// where the icon is absent and the build goes on.
#include <gtest/gtest.h>

#include "context/app_context.hpp"

namespace tavrino::context {
namespace {

TEST(DefaultWindowIcon, TheContextCarriesTheExecutablesIconWhenItHasOne) {
    const auto context = build_app_context(AssetTable{});
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->settings.app_identifier, "com.kuvbrenta.tavrino");
    EXPECT_EQ(context->package.release_version, (ReleaseVersion{1, 0, 0, {}, {}}));
    EXPECT_FALSE(context->app_icon_bytes.has_value());
#ifdef TAVRINO_NO_ICON_RESOURCE
    EXPECT_FALSE(context->startup_window_icon.has_value());
    EXPECT_FALSE(load_default_window_icon().has_value());
#else
    ASSERT_TRUE(context->startup_window_icon.has_value());
    EXPECT_EQ(context->startup_window_icon->width, 32u);
    EXPECT_EQ(context->startup_window_icon->height, 32u);
    EXPECT_EQ(context->startup_window_icon->rgba.size(), 4096u);
    EXPECT_EQ(context->startup_window_icon, load_default_window_icon());
#endif
}

}  // namespace
}  // namespace tavrino::context
