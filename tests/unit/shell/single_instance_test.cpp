// The single-instance guard's three roles, driven through a fake system, and
// the program's reaction to a launch handed over.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main/on_second_instance.hpp"
#include "shell/extensions/instance_message.hpp"
#include "shell/extensions/single_instance.hpp"
#include "shell/run.hpp"
#include "shell/web_window.hpp"
#include "support/fake_desktop.hpp"

namespace tavrino::shell {
namespace {

using namespace std::string_literals;
using testing::FakeDesktop;

// One log is shared by the fake system, its mutex and its window, so the order of calls across the
// three objects can be compared as a single list.
struct FakeSystemLog {
    std::vector<std::string> calls;
};

// Release and destruction are logged apart, so a test can tell a mutex that was given up from one
// that was merely closed. The log is held by reference and must outlive the mutex.
class FakeMutex final : public platform::InstanceMutex {
public:
    explicit FakeMutex(FakeSystemLog& log) : log_(log) {}
    ~FakeMutex() override { log_.calls.push_back("close mutex"); }
    void release() override { log_.calls.push_back("release mutex"); }

private:
    FakeSystemLog& log_;
};

// Only destruction is logged, because the window's lifetime is what the tests check.
class FakeWindow final : public platform::InstanceMessageWindow {
public:
    explicit FakeWindow(FakeSystemLog& log) : log_(log) {}
    ~FakeWindow() override { log_.calls.push_back("destroy window"); }

private:
    FakeSystemLog& log_;
};

// Prints what it is sent, so that a test of a process that ends can see it.
class FakePeer final : public platform::InstanceWindowPeer {
public:
    void send(std::uint64_t code, std::span<const std::byte> data) override {
        // Built from pointer and length, so a NUL inside or at the end of the data counts towards
        // the size. The %s below stops at the first NUL, which is why the byte count is printed as
        // well.
        const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
        std::fprintf(stderr, "sent %llu [%s] %zu bytes\n", static_cast<unsigned long long>(code),
                     text.c_str(), text.size());
    }
};

// The flags are set before the run and choose the guard's role: no existing mutex makes it the
// owner, a mutex without a window lets it run on its own, and both together make it a second
// launch that forwards.
class FakeSystem final : public platform::InstanceSystem {
public:
    bool mutex_exists = false;
    bool mutex_fails = false;
    bool window_exists = false;
    FakeSystemLog log;
    platform::InstanceMessageHandler handler;

    platform::InstanceMutexClaim create_mutex(const std::string& name) override {
        log.calls.push_back("create mutex " + name);
        // An empty claim carries no mutex, which stands for a system that could not create one.
        if (mutex_fails) return {};
        // A mutex is handed over even when the name already exists, so the caller owns a hold in
        // both cases.
        return {std::make_unique<FakeMutex>(log), mutex_exists};
    }
    std::unique_ptr<platform::InstanceWindowPeer> find_message_window(
        const std::string& class_name, const std::string& title) override {
        log.calls.push_back("find " + class_name + " " + title);
        return window_exists ? std::make_unique<FakePeer>() : nullptr;
    }
    std::unique_ptr<platform::InstanceMessageWindow> create_message_window(
        const std::string& class_name, const std::string& title,
        platform::InstanceMessageHandler on_message) override {
        log.calls.push_back("create window " + class_name + " " + title);
        // Kept so that deliver can play the part of an incoming message. It stays empty when the
        // guard never creates a window, which one test relies on.
        handler = std::move(on_message);
        return std::make_unique<FakeWindow>(log);
    }
    std::optional<std::string> current_directory() override { return "/home/ana"; }
    std::vector<std::string> command_line_arguments() override {
        // One argument contains the separator used in the message and one is empty, the two
        // awkward cases for forwarding.
        return {"tavrino-kuv", "a|b", ""};
    }
};

context::AppContext test_context() {
    auto built = context::build_app_context(context::AssetTable{});
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

// The two lists grow together, so entries with the same index belong to the same launch. The
// callable captures this, so the object must outlive the run.
struct Reaction {
    std::vector<std::vector<std::string>> arguments;
    std::vector<std::string> directories;

    SecondInstanceReaction callable() {
        return [this](ShellHandle&, std::vector<std::string> args, std::string directory) {
            arguments.push_back(std::move(args));
            directories.push_back(std::move(directory));
        };
    }
};

// Runs the application with the guard until `script` has run once the loop
// started; the main window exists when `with_window`.
Result<int> run_with_guard(FakeSystem& system, SecondInstanceReaction reaction,
                           std::function<void(FakeDesktop&)> script, bool with_window = true) {
    ShellBuilder builder = make_shell_builder();
    // The extension is given the caller's fake system, which must outlive the run because the
    // mutex and window write to its log when they go.
    register_extension(builder, single_instance_extension(std::move(reaction), system));
    set_setup_step(builder, [with_window](ShellHandle& shell) -> Result<> {
        if (!with_window) return {};
        auto address = url::parse_address("https://tavrino.kuvbrenta.com");
        auto window = create_web_window(shell, web_window_spec("principale", std::move(*address)));
        if (!window) return std::unexpected(window.error());
        return {};
    });
    return run_until_exit(std::move(builder), test_context(),
                          testing::fake_desktop_factory([script, with_window](FakeDesktop& self) {
                              // The script runs before the loop is ended, so whatever it checks or
                              // copies is seen while the application is still up. Ending then
                              // takes the route that fits: closing the last window, or quitting
                              // when there is none.
                              script(self);
                              if (with_window)
                                  self.close_window(0);
                              else
                                  self.quit();
                          }));
}

void deliver(FakeSystem& system, std::uint64_t code, std::string_view bytes) {
    // Guards against calling an empty function. A failure here leaves only this helper, and the
    // calling test goes on.
    ASSERT_TRUE(system.handler);
    // The length comes from the view, so a trailing NUL reaches the handler as part of the
    // message.
    system.handler(code, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(SingleInstanceGuard, OwnerServesMessagesAndReleasesAtExit) {
    FakeSystem system;
    Reaction reaction;
    std::vector<std::string> before_exit;
    auto ended = run_with_guard(system, reaction.callable(), [&](FakeDesktop&) {
        // The s suffix keeps the final NUL, which a plain literal would lose on conversion to a
        // view. The text is split at each bar: "/d" is the directory, "p" and "a" are the
        // arguments, and the NUL belongs to none of them.
        deliver(system, INSTANCE_MESSAGE_CODE, "/d|p|a\0"s);
        deliver(system, 1541, "/other|q\0"s);  // another code: no effect
        // With neither separator nor NUL the whole text is the directory and the argument list is
        // empty.
        deliver(system, INSTANCE_MESSAGE_CODE, "/e");
        // Copied while the loop still runs, to separate start-up calls from those made at exit.
        before_exit = system.log.calls;
    });
    ASSERT_TRUE(ended.has_value()) << ended.error().text;
    EXPECT_EQ(before_exit, (std::vector<std::string>{
                               "create mutex com.kuvbrenta.tavrino-sim",
                               "create window com.kuvbrenta.tavrino-sic com.kuvbrenta.tavrino-siw",
                           }));
    EXPECT_EQ(reaction.directories, (std::vector<std::string>{"/d", "/e"}));
    EXPECT_EQ(reaction.arguments, (std::vector<std::vector<std::string>>{{"p", "a"}, {}}));
    // Released and closed, then the window destroyed, at the exit event.
    const std::vector<std::string> at_exit(system.log.calls.begin() + 2, system.log.calls.end());
    EXPECT_EQ(at_exit,
              (std::vector<std::string>{"release mutex", "close mutex", "destroy window"}));
}

TEST(SingleInstanceGuard, OwnerWithoutAMutexStillServes) {
    FakeSystem system;
    system.mutex_fails = true;
    Reaction reaction;
    auto ended = run_with_guard(system, reaction.callable(), [&](FakeDesktop&) {
        deliver(system, INSTANCE_MESSAGE_CODE, "/d|p\0"s);
    });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(reaction.directories, (std::vector<std::string>{"/d"}));
    // With no mutex there is nothing to release, but the message window must still be destroyed.
    EXPECT_EQ(system.log.calls.back(), "destroy window");
}

TEST(SingleInstanceGuard, MutexWithoutWindowRunsOnItsOwnAndHoldsTheName) {
    FakeSystem system;
    system.mutex_exists = true;
    // The reaction can be null because no message window is made in this role, so nothing can call
    // it.
    auto ended = run_with_guard(system, nullptr, [&](FakeDesktop&) {});
    ASSERT_TRUE(ended.has_value());
    // Never released, not at exit either: the hold closes only when the
    // guard itself goes, with the application.
    EXPECT_EQ(system.log.calls, (std::vector<std::string>{
                                    "create mutex com.kuvbrenta.tavrino-sim",
                                    "find com.kuvbrenta.tavrino-sic com.kuvbrenta.tavrino-siw",
                                    "close mutex",
                                }));
    EXPECT_FALSE(system.handler);
}

TEST(SingleInstanceGuardDeathTest, SecondLaunchForwardsAndEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends, so "the loop ran" or "came back" on standard error
    // would fail the test: the process must end during initialisation. The bar inside "a|b" is not
    // escaped, so the receiver would see two arguments, and the empty last argument leaves a
    // trailing bar. That makes 26 visible characters plus a final NUL, 27 bytes.
    EXPECT_EXIT(
        {
            FakeSystem system;
            system.mutex_exists = true;
            system.window_exists = true;
            (void)run_with_guard(system, nullptr,
                                 [](FakeDesktop&) { std::fprintf(stderr, "the loop ran\n"); });
            std::fprintf(stderr, "came back\n");
        },
        ::testing::ExitedWithCode(0),
        "^sent 1542 \\[/home/ana\\|tavrino-kuv\\|a\\|b\\|\\] 27 bytes\n$");
}

TEST(OnSecondInstance, RestoresAndFocusesTheMainWindow) {
    FakeSystem system;
    std::vector<std::string> requests;
    auto ended = run_with_guard(system, app::on_second_instance, [&](FakeDesktop& desktop) {
        desktop.windows.at(0)->minimized = true;
        deliver(system, INSTANCE_MESSAGE_CODE, "/d|p\0"s);
        // Copied inside the script because the window is closed as soon as the script returns. The
        // expected order restores the window before focusing it.
        requests = desktop.windows.at(0)->requests;
    });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(requests, (std::vector<std::string>{"unminimize", "set_focus"}));
}

TEST(OnSecondInstance, WithoutTheMainWindowDoesNothing) {
    FakeSystem system;
    auto ended = run_with_guard(
        system, app::on_second_instance,
        [&](FakeDesktop& desktop) {
            deliver(system, INSTANCE_MESSAGE_CODE, "/d|p\0"s);
            // Confirms the premise, that the message really was handled with no window present.
            EXPECT_TRUE(desktop.windows.empty());
        },
        false);
    ASSERT_TRUE(ended.has_value());
}

}  // namespace
}  // namespace tavrino::shell
