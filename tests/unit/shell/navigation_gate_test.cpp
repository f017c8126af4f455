#include "shell/navigation_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/run.hpp"
#include "shell/web_window.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace tavrino::shell {
namespace {

using testing::FakeDesktop;

struct Seen {
    std::vector<std::string> rule;
    std::vector<std::string> hook;
    std::vector<std::pair<std::string, bool>> answers;
};

// A window whose rule allows only https, and an extension hook that refuses
// any path containing "blocked"; then `targets` are sent as navigations.
void navigate(Seen& seen, const std::vector<std::string>& targets) {
    testing::TempHome home;
    ShellBuilder b = make_shell_builder();
    register_extension(b,
                       Extension{.name = "watcher",
                                 .on_navigation = [&seen](const WindowHandle&, const url::Url& u) {
                                     seen.hook.emplace_back(u.href());
                                     return u.pathname().find("blocked") == std::string::npos;
                                 }});
    set_setup_step(b, [&](ShellHandle& shell) -> Result<> {
        auto spec = web_window_spec("principale", *url::parse_address("https://app.test/"));
        spec.navigation_rule = [&seen](const url::Url& u) {
            seen.rule.emplace_back(u.href());
            return u.scheme() == "https";
        };
        if (auto made = create_web_window(shell, std::move(spec)); !made)
            return std::unexpected(made.error());
        auto& events = dynamic_cast<FakeDesktop&>(shell.desktop()).windows.at(0)->events;
        for (const std::string& target : targets)
            seen.answers.emplace_back(target, events.navigation_starting(target));
        shell.desktop().quit();
        return {};
    });
    auto code = run_until_exit(std::move(b), *context::build_app_context(context::AssetTable{}),
                               testing::fake_desktop_factory());
    ASSERT_TRUE(code.has_value());
}

TEST(NavigationGate, AsksTheRuleFirstThenTheHooksOfARegisteredWindow) {
    Seen seen;
    navigate(seen, {"https://app.test/next", "http://app.test/", "https://app.test/blocked",
                    "not an address", "HTTPS://APP.TEST/x?q#f"});
    EXPECT_EQ(seen.answers,
              (std::vector<std::pair<std::string, bool>>{{"https://app.test/next", true},
                                                         {"http://app.test/", false},
                                                         {"https://app.test/blocked", false},
                                                         {"not an address", true},
                                                         {"HTTPS://APP.TEST/x?q#f", true}}));
    // The first load went through the rule too, before the window was
    // registered, so no hook saw it; the unparseable target reached no one.
    EXPECT_EQ(seen.rule, (std::vector<std::string>{"https://app.test/", "https://app.test/next",
                                                   "http://app.test/", "https://app.test/blocked",
                                                   "https://app.test/x?q#f"}));
    EXPECT_EQ(seen.hook,
              (std::vector<std::string>{"https://app.test/next", "https://app.test/blocked",
                                        "https://app.test/x?q#f"}));
}

}  // namespace
}  // namespace tavrino::shell
