/*
 * Creates web windows inside the set-up step of a shell that runs on a fake desktop, then checks
 * what the desktop was asked for. run_setup drives this: it runs the test's step, copies the
 * desktop's window records out and quits, so the records can be examined after the run has ended.
 * Errors and look-ups by label need the live shell and are checked inside the step. Each test
 * keeps a TempHome alive throughout, since creating a window makes a profile folder on disk.
 */
#include "shell/web_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>

#include "shell/run.hpp"
#include "support/fake_desktop.hpp"
#include "support/source_line.hpp"
#include "support/temp_home.hpp"

namespace tavrino::shell {
namespace {

using testing::FakeDesktop;

using Records = std::vector<std::shared_ptr<testing::FakeWindowRecord>>;

// Runs `step` as the set-up step on a fake desktop; gives back the windows
// that the desktop was asked to create.
Records run_setup(const std::function<void(ShellHandle&)>& step, context::AppContext context) {
    Records records;
    ShellBuilder b = make_shell_builder();
    // An ASSERT that fails in `step` returns from that lambda alone. The lines after it still copy
    // the records and quit, so the run ends and the test goes on to its own checks.
    set_setup_step(b, [&](ShellHandle& shell) -> Result<> {
        step(shell);
        // The shared pointers are copied here, after the step, so the records outlive the desktop.
        // The cast to a reference throws std::bad_cast if the desktop is of another type.
        records = dynamic_cast<FakeDesktop&>(shell.desktop()).windows;
        shell.desktop().quit();
        return {};
    });
    auto code = run_until_exit(std::move(b), std::move(context), testing::fake_desktop_factory());
    // EXPECT is needed because ASSERT does not compile in a function that returns a value.
    EXPECT_TRUE(code.has_value());
    return records;
}

// Relies on an empty asset table being enough to build a context, since the result is dereferenced
// directly.
context::AppContext test_context() {
    return *context::build_app_context(context::AssetTable{});
}

url::Url start() {
    return *url::parse_address("https://tavrino.kuvbrenta.com/");
}

TEST(CreateWebWindow, RegistersTheWindowAndPreparesItsWebView) {
    testing::TempHome home;
    // Stays empty if the look-up finds no window, which makes the comparison after the run fail.
    std::optional<std::string> found_label;
    auto windows = run_setup(
        [&](ShellHandle& shell) {
            auto spec = web_window_spec("principale", start());
            spec.window_title = "Title";
            auto window = create_web_window(shell, std::move(spec));
            ASSERT_TRUE(window.has_value()) << window.error().text;
            if (auto again = shell.find_window_by_label("principale")) found_label = again->label();
            // The same label a second time is refused, and the count of one window after the run
            // shows that the desktop was never asked for another.
            auto twice = create_web_window(shell, web_window_spec("principale", start()));
            ASSERT_FALSE(twice.has_value());
            EXPECT_EQ(twice.error().text, "a window with label `principale` already exists");
        },
        test_context());
    EXPECT_EQ(found_label, "principale");
    ASSERT_EQ(windows.size(), 1u);
    const auto& web_view = windows[0]->web_view;
    EXPECT_EQ(web_view.start_address, "https://tavrino.kuvbrenta.com/");
    EXPECT_EQ(web_view.browser_arguments,
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              "--autoplay-policy=no-user-gesture-required");
    ASSERT_TRUE(web_view.data_folder.has_value());
    // The folder is looked for on disk after the run has ended, so quitting must not remove it.
    EXPECT_EQ(*web_view.data_folder, home.data() / "com.kuvbrenta.tavrino");
    EXPECT_TRUE(std::filesystem::is_directory(*web_view.data_folder));
    EXPECT_FALSE(web_view.language.empty());
}

TEST(CreateWebWindow, RefusesALabelWithOtherCharacters) {
    testing::TempHome home;
    run_setup(
        [](ShellHandle& shell) {
            auto made = create_web_window(shell, web_window_spec("main window", start()));
            ASSERT_FALSE(made.has_value());
            // A search rather than an equality, so the message may say more around these words.
            EXPECT_NE(made.error().text.find("window label `main window` is not allowed"),
                      std::string::npos);
            EXPECT_FALSE(shell.find_window_by_label("main window"));
        },
        test_context());
}

TEST(CreateWebWindow, AProfileFolderThatCannotBeMadeFailsTheCreation) {
    testing::TempHome home;
    if (!home.redirectable()) GTEST_SKIP() << "the system's folders cannot be redirected here";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // run. No folder can be made beneath a regular file, which forces the failure.
    std::ofstream(home.root() / "blocker") << "a file, not a folder";
    home.set_data(home.root() / "blocker" / "data");
    auto windows = run_setup(
        [&home](ShellHandle& shell) {
            auto made = create_web_window(shell, web_window_spec("principale", start()));
            ASSERT_FALSE(made.has_value());
            const std::string& text = made.error().text;
            EXPECT_TRUE(text.starts_with("could not create the web view's data folder")) << text;
            // The folder is named once, by this message; the system's words follow.
            const std::string folder = (home.root() / "blocker" / "data").string();
            // The second search starts one character after the first match, so any further mention
            // of the folder is found.
            const std::size_t first = text.find(folder);
            EXPECT_NE(first, std::string::npos) << text;
            EXPECT_EQ(text.find(folder, first + 1), std::string::npos) << text;
        },
        test_context());
    // No record means that the folder is made before the desktop is asked for a window.
    EXPECT_TRUE(windows.empty());
}

TEST(CreateWebWindow, ARequestToAClosedWindowFailsAtTheCallersLine) {
    testing::TempHome home;
    run_setup(
        [](ShellHandle& shell) {
            auto window = create_web_window(shell, web_window_spec("principale", start()));
            ASSERT_TRUE(window.has_value()) << window.error().text;
            dynamic_cast<FakeDesktop&>(shell.desktop()).close_window(0);

            // The with_native call must start on the line directly below this one, because the
            // check expects here.line() + 1. A line put between the two breaks the test.
            const auto here = std::source_location::current();
            auto gone = window->with_native<void>(
                [](platform::NativeWebWindow&) -> Result<> { return {}; });
            ASSERT_FALSE(gone.has_value());
            EXPECT_EQ(gone.error().text, "the window is closed");
            EXPECT_EQ(gone.error().where.line(), here.line() + 1);
            EXPECT_STREQ(gone.error().where.file_name(), here.file_name());

            // Through a request of the handle: the line of that request.
            auto minimized = window->is_minimized();
            ASSERT_FALSE(minimized.has_value());
            // The error points into the body of is_minimized, where with_native<bool> is called,
            // and not at this test, so the text of that source line is compared instead of a line
            // number.
            const std::string line = testing::source_line(minimized.error().where);
            EXPECT_NE(line.find("with_native<bool>"), std::string::npos) << line;
        },
        test_context());
}

TEST(CreateWebWindow, GivesTheContextIconToAWindowWithoutOne) {
    testing::TempHome home;
    context::AppContext context = test_context();
    context.startup_window_icon = platform::IconImage{{1, 2, 3, 4}, 1, 1};
    auto windows = run_setup(
        [](ShellHandle& shell) {
            ASSERT_TRUE(create_web_window(shell, web_window_spec("principale", start())));
        },
        std::move(context));
    ASSERT_EQ(windows.size(), 1u);
    // The context was moved into the run, so the icon is written out again. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(windows[0]->icon, (platform::IconImage{{1, 2, 3, 4}, 1, 1}));
}

}  // namespace
}  // namespace tavrino::shell
