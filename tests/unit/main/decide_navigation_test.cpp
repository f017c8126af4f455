#include "main/decide_navigation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/create_main_window.hpp"
#include "shell/builder.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/run.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace tavrino::app {
namespace {

// Every target the opener was asked to hand to the system.
struct HandOffs {
    std::vector<std::string> targets;
    bool fail = false;  // what the system answers
    shell::SystemOpen open() {
        return [this](std::string target) -> Result<> {
            targets.push_back(std::move(target));
            if (fail) return tavrino::fail("no handler for this address");
            return {};
        };
    }
};

// A running application with only the opener's state, as its initialisation
// stores it.
std::shared_ptr<shell::ShellState> state_with_opener(HandOffs& hand_offs) {
    auto state = std::make_shared<shell::ShellState>();
    shell::ShellHandle(state).set_extension_state(
        shell::OPENER_NAME,
        std::make_shared<shell::OpenerState>(shell::OpenerState{
            .require_literal_leading_dot = {}, .open_with_system = hand_offs.open()}));
    return state;
}

struct Case {
    const char* target;
    bool allowed;
    const char* handed_over;  // the text the system gets; null: nothing
};

// One address of each kind the rule tells apart (the whole table is the
// verdict's own test); what goes to the system is the parser's serialisation.
const Case CASES[] = {
    {"https://tavrino.kuvbrenta.com/a/b?q=1#part", true, nullptr},
    {"HTTPS://TAVRINO.KuvBrenta.COM/Path", true, nullptr},
    {"file://tavrino.kuvbrenta.com/share/x", false, nullptr},
    {"ms-settings://tavrino.kuvbrenta.com/display", false, nullptr},
    {"https://www.tavrino.kuvbrenta.com/", false, "https://www.tavrino.kuvbrenta.com/"},
    {"https://[2001:db8::1]:444/", false, "https://[2001:db8::1]:444/"},
    {"HTTPS://Other.Example:443/A B", false, "https://other.example/A%20B"},
    {"http://other.example:8080/x", false, "http://other.example:8080/x"},
    {"mailto:someone@example.com?subject=Hi", false, "mailto:someone@example.com?subject=Hi"},
    {"tel:+41 00 000", false, "tel:+41 00 000"},
    {"about:blank", false, nullptr},
    {"javascript:alert(1)", false, nullptr},
    {"custom://other.example/launch?x", false, nullptr},
};

TEST(DecideNavigation, AppHostIsTheParsedHostOfTheAddress) {
    EXPECT_EQ(app_host(), "tavrino.kuvbrenta.com");
}

TEST(DecideNavigation, KeepsTheAppHostsWebPagesAndHandsOverOnlyWebMailAndTelephone) {
    for (const bool system_fails : {false, true}) {
        HandOffs hand_offs;
        hand_offs.fail = system_fails;
        const DecideNavigation rule(shell::ShellHandle(state_with_opener(hand_offs)));
        for (const Case& c : CASES) {
            SCOPED_TRACE(std::string(c.target) + (system_fails ? " (system fails)" : ""));
            const auto target = url::parse_address(c.target);
            ASSERT_TRUE(target.has_value()) << target.error().text;
            hand_offs.targets.clear();
            EXPECT_EQ(decide_navigation(rule, *target), c.allowed);
            if (c.handed_over != nullptr) {
                EXPECT_EQ(hand_offs.targets, std::vector<std::string>{c.handed_over});
            } else {
                EXPECT_TRUE(hand_offs.targets.empty());
            }
        }
    }
}

// Without the opener's state nothing is handed over, and the answers stay.
TEST(DecideNavigation, WithoutTheOpenerStillRefuses) {
    const DecideNavigation rule(shell::ShellHandle(std::make_shared<shell::ShellState>()));
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(decide_navigation(rule, *url::parse_address(c.target)), c.allowed);
    }
}

TEST(DecideNavigation, OnceDecidesThenReleasesItsHandle) {
    HandOffs hand_offs;
    auto state = state_with_opener(hand_offs);
    DecideNavigation rule{shell::ShellHandle(state)};
    EXPECT_EQ(state.use_count(), 2);
    EXPECT_FALSE(
        decide_navigation_once(std::move(rule), *url::parse_address("https://b.example/")));
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(hand_offs.targets, std::vector<std::string>{"https://b.example/"});
}

// The whole road: the opener registered and initialised, the main window's
// rule asked by the shell for the first load and for every navigation.
TEST(DecideNavigation, IsTheMainWindowsRule) {
    testing::TempHome home;
    HandOffs hand_offs;
    std::vector<bool> answers;
    shell::ShellBuilder b = shell::make_shell_builder();
    shell::register_extension(b, shell::opener_extension(hand_offs.open()));
    shell::set_setup_step(b, [&](shell::ShellHandle& shell) -> Result<> {
        if (auto made = create_main_window(shell); !made) return made;
        auto& events = dynamic_cast<testing::FakeDesktop&>(shell.desktop()).windows.at(0)->events;
        for (const char* target : {"https://tavrino.kuvbrenta.com/next", "https://other.example/#x",
                                   "not an address", "javascript:void(0)"})
            answers.push_back(events.navigation_starting(target));
        shell.desktop().quit();
        return {};
    });
    auto code =
        shell::run_until_exit(std::move(b), *context::build_app_context(context::AssetTable{}),
                              testing::fake_desktop_factory());
    ASSERT_TRUE(code.has_value()) << code.error().text;
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true, false}));
    // The first load was allowed without a hand-off; only the other host went.
    EXPECT_EQ(hand_offs.targets, std::vector<std::string>{"https://other.example/#x"});
}

}  // namespace
}  // namespace tavrino::app
