// The order in which the application is built, started and ended, seen by
// extensions that record every call they get.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/run.hpp"
#include "shell/shell_handle.hpp"
#include "shell/web_window.hpp"
#include "support/fake_desktop.hpp"

namespace tavrino::shell {
namespace {

using testing::FakeDesktop;

// The switch has no default label, so a compiler can warn when a new kind is not handled. The
// final return covers a value outside the enumerators.
const char* kind_name(RunEventKind kind) {
    switch (kind) {
        case RunEventKind::ready:
            return "ready";
        case RunEventKind::window_event:
            return "window";
        case RunEventKind::file_drop:
            return "drop";
        case RunEventKind::exit_requested:
            return "exit-requested";
        case RunEventKind::exit:
            return "exit";
    }
    return "?";
}

// The callbacks made here capture this, so a Recorder must stay in place and outlive the run that
// calls them. Several extensions share the one list, which is what makes their relative order
// visible.
struct Recorder {
    std::vector<std::string> calls;

    Extension extension(std::string name, bool fail_init = false) {
        Extension e{.name = name};
        e.initialise = [this, name, fail_init](ShellHandle&,
                                               const json::Value& settings) -> Result<> {
            // Recorded before the failure is returned, so an extension that refuses to start still
            // appears in the list.
            calls.push_back("init " + name + (settings.is_null() ? " null" : " settings"));
            if (fail_init) return fail("no state folder");
            return {};
        };
        e.on_event = [this, name](ShellHandle&, const RunEvent& event) {
            if (event.kind == RunEventKind::window_event) return;  // counted separately
            calls.push_back(std::string(kind_name(event.kind)) + " " + name);
        };
        return e;
    }
};

context::AppContext test_context() {
    auto built = context::build_app_context(context::AssetTable{});
    // EXPECT_TRUE is used because ASSERT_TRUE works only in functions that return void.
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

// The set-up step keeps references to both arguments, so they must outlive the returned builder
// and its run.
ShellBuilder builder_with(Recorder& rec, int& setup_runs) {
    ShellBuilder b = make_shell_builder();
    register_extension(b, rec.extension("single-instance"));
    register_extension(b, rec.extension("window-state"));
    register_extension(b, rec.extension("opener"));
    set_setup_step(b, [&rec, &setup_runs](ShellHandle& shell) -> Result<> {
        ++setup_runs;
        rec.calls.push_back("setup");
        auto url = url::parse_address("https://tavrino.kuvbrenta.com");
        // This window gives a test something to close. A failure to create it is passed on as the
        // step's own error.
        auto spec = web_window_spec("principale", std::move(*url));
        auto window = create_web_window(shell, std::move(spec));
        if (!window) return std::unexpected(window.error());
        return {};
    });
    return b;
}

TEST(RunSequence, InitialisesInOrderRunsSetupOnceAndEndsAfterTheLastWindow) {
    Recorder rec;
    int setup_runs = 0;
    // Closing the only window is what ends the loop: no test code calls quit here, yet the exit
    // events must follow and the code must be 0.
    auto code = run_until_exit(
        builder_with(rec, setup_runs), test_context(),
        testing::fake_desktop_factory([](FakeDesktop& self) { self.close_window(0); }));
    ASSERT_TRUE(code.has_value()) << code.error().text;
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(setup_runs, 1);
    // Each phase passes through all three extensions in registration order before the next begins,
    // and set-up falls between the last init and the first ready. Settings are null because the
    // test context gives none to these extensions.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "init single-instance null", "init window-state null",
                             "init opener null", "setup", "ready single-instance",
                             "ready window-state", "ready opener", "exit-requested single-instance",
                             "exit-requested window-state", "exit-requested opener",
                             "exit single-instance", "exit window-state", "exit opener"}));
}

TEST(RunSequence, BuiltInFacilitiesFollowTheProgramsExtensionsInTheList) {
    Recorder rec;
    int setup_runs = 0;
    std::vector<std::string> list;
    ShellBuilder b = builder_with(rec, setup_runs);
    // The names are copied out while the shell is alive, because the list is compared only after
    // the run has ended.
    set_setup_step(b, [&list](ShellHandle& shell) -> Result<> {
        for (const Extension& e : shell.state().extensions) list.push_back(e.name);
        // Nothing in this test closes a window, so the step asks the loop to end itself.
        shell.desktop().quit();
        return {};
    });
    auto code = run_until_exit(std::move(b), test_context(), testing::fake_desktop_factory());
    ASSERT_TRUE(code.has_value());
    // The three registered extensions come first, in their own order, followed by the nine
    // built-in ones.
    EXPECT_EQ(list, (std::vector<std::string>{"single-instance", "window-state", "opener", "path",
                                              "event", "window", "webview", "app", "resources",
                                              "image", "menu", "__shell_channel__"}));
}

TEST(RunSequence, AFailingInitialisationIsABuildErrorNamingTheExtension) {
    Recorder rec;
    ShellBuilder b = make_shell_builder();
    register_extension(b, rec.extension("single-instance"));
    register_extension(b, rec.extension("window-state", /*fail_init=*/true));
    register_extension(b, rec.extension("opener"));
    bool setup_ran = false;
    set_setup_step(b, [&](ShellHandle&) -> Result<> {
        setup_ran = true;
        return {};
    });
    auto code = run_until_exit(std::move(b), test_context(), testing::fake_desktop_factory());
    ASSERT_FALSE(code.has_value());
    // The message names the extension and then carries its own error text unchanged, so a user can
    // tell which one refused and why.
    EXPECT_EQ(code.error().text, "failed to initialise extension `window-state`: no state folder");
    // The set-up step, which would create the window, never ran.
    EXPECT_FALSE(setup_ran);
    // Initialisation stops at the first failure: opener is never reached, and single-instance,
    // although already initialised, receives no exit event.
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"init single-instance null", "init window-state null"}));
}

TEST(RunSequence, AnEventLoopThatCannotBeMadeIsABuildError) {
    // The factory fails before there is any desktop, so the error must come back as a result with
    // the factory's text after the prefix.
    auto code = run_until_exit(make_shell_builder(), test_context(), [] {
        return Result<std::unique_ptr<platform::Desktop>>(fail("cannot open the display"));
    });
    ASSERT_FALSE(code.has_value());
    EXPECT_EQ(code.error().text, "failed to create the event loop: cannot open the display");
}

TEST(RunSequence, AFailingSetupStepIsAFatalStopWithItsText) {
    // The threadsafe style runs the test again in a fresh process, which avoids forking one that
    // may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unlike a failed initialisation, which returns an error, a failed set-up step ends the
    // process, so the text can be checked only on the child's standard error.
    EXPECT_DEATH(
        {
            ShellBuilder b = make_shell_builder();
            set_setup_step(b, [](ShellHandle&) -> Result<> { return fail("no window"); });
            (void)run_until_exit(std::move(b), test_context(), testing::fake_desktop_factory());
        },
        "\nFailed to setup app: error encountered during setup hook: no window\n");
}

}  // namespace
}  // namespace tavrino::shell
