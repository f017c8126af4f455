/*
 * Runs the shell on a fake desktop and checks the window and web view that the main window
 * function asks for. The window is created inside the setup step, which copies out the record and
 * then quits; the checks follow once the run has returned.
 */
#include "main/create_main_window.hpp"

#include <gtest/gtest.h>

#include "main/constants.hpp"
#include "shell/run.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace tavrino::app {
namespace {

using testing::FakeDesktop;

TEST(CreateMainWindow, OpensTheLabelledWindowOnTheApplicationAddress) {
    testing::TempHome home;
    std::shared_ptr<testing::FakeWindowRecord> window;
    bool found = false;
    shell::ShellBuilder b = shell::make_shell_builder();
    shell::set_setup_step(b, [&](shell::ShellHandle& shell) -> Result<> {
        if (auto made = create_main_window(shell); !made) return made;
        // The shared pointer keeps the record readable after the shell is gone. The reference cast
        // throws if the desktop is not the fake one.
        window = dynamic_cast<FakeDesktop&>(shell.desktop()).windows.at(0);
        found = shell.find_window_by_label("principale").has_value();
        // Without this request the run would have no reason to end and the checks below would not
        // be reached.
        shell.desktop().quit();
        return {};
    });
    auto code =
        shell::run_until_exit(std::move(b), *context::build_app_context(context::AssetTable{}),
                              testing::fake_desktop_factory());
    ASSERT_TRUE(code.has_value()) << code.error().text;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(window->window.label, "principale");
    EXPECT_EQ(window->window.title, "Tavrino \xC2\xB7 KUV Dorvane");
    EXPECT_EQ(window->window.content_size.width, 1280);
    EXPECT_EQ(window->window.content_size.height, 860);
    EXPECT_EQ(window->window.min_width, 420);
    EXPECT_EQ(window->window.min_height, 600);
    EXPECT_EQ(window->web_view.start_address, "https://tavrino.kuvbrenta.com/");
    EXPECT_EQ(window->web_view.data_folder, home.data() / "com.kuvbrenta.tavrino");
}

}  // namespace
}  // namespace tavrino::app
