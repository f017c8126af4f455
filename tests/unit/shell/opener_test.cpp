/*
 * Checks the opener extension from three sides: how its settings JSON becomes a state, which bytes
 * make up its page script, and how initialise places a state in the shell for
 * open_in_default_browser to use. The system's opener is replaced by a lambda that records its
 * target and reports a failure, so nothing is really opened. In the last test the order matters,
 * since the state can be fetched from the shell only after initialise has stored it.
 */
#include "shell/extensions/opener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/shell_handle.hpp"

namespace tavrino::shell {
namespace {

TEST(Opener, ReadsTheOptionalLeadingDotSetting) {
    struct Case {
        const char* settings;
        std::optional<bool> expected;
    };
    // Absent settings, a missing key and an explicit null all give nullopt, so "not set" stays
    // distinct from false. The last case shows that an unknown key is ignored.
    for (const Case& c : {Case{"null", std::nullopt}, Case{"{}", std::nullopt},
                          Case{R"({"requireLiteralLeadingDot":null})", std::nullopt},
                          Case{R"({"requireLiteralLeadingDot":true})", true},
                          Case{R"({"requireLiteralLeadingDot":false,"other":1})", false}}) {
        SCOPED_TRACE(c.settings);
        const auto state = read_opener_settings(*json::parse(c.settings));
        ASSERT_TRUE(state.has_value()) << state.error().text;
        EXPECT_EQ(state->require_literal_leading_dot, c.expected);
    }
    // All three are valid JSON, so parsing succeeds and the refusal has to come from
    // read_opener_settings: a string instead of a bool, then two values that are not objects.
    for (const char* wrong : {R"({"requireLiteralLeadingDot":"yes"})", "[]", "true"}) {
        EXPECT_FALSE(read_opener_settings(*json::parse(wrong)).has_value()) << wrong;
    }
}

// The script's text is what every page runs: 551 bytes, its one line break
// at the end, no other text after the call.
TEST(Opener, LinkClickScriptIsItsFixedText) {
    EXPECT_EQ(LINK_CLICK_SCRIPT.size(), 551U);
    EXPECT_TRUE(LINK_CLICK_SCRIPT.ends_with("})();\n"));
    EXPECT_FALSE(LINK_CLICK_SCRIPT.ends_with("\n\n"));
    EXPECT_EQ(LINK_CLICK_SCRIPT.find('\r'), std::string_view::npos);
    // The refusal is left to the page as a rejected request.
    EXPECT_EQ(LINK_CLICK_SCRIPT.find(".catch"), std::string_view::npos);
}

TEST(Opener, InitialisationStoresTheStateThroughWhichItOpens) {
    std::vector<std::string> opened;
    Extension opener = opener_extension([&opened](std::string target) -> Result<> {
        // Records first and then fails, so one call shows both that the target arrived unchanged
        // and that the error travels back.
        opened.push_back(std::move(target));
        return fail("no handler");
    });
    EXPECT_EQ(opener.name, "opener");
    EXPECT_EQ(opener.page_script, std::string(LINK_CLICK_SCRIPT));
    ASSERT_TRUE(opener.on_navigation);
    // The handle wraps a null state, so the hook has to answer without reading the shell.
    EXPECT_TRUE(opener.on_navigation(WindowHandle(ShellHandle(nullptr), {}),
                                     *url::parse_address("https://any.example/")));

    ShellHandle shell(std::make_shared<ShellState>());
    ASSERT_TRUE(opener.initialise(shell, *json::parse(R"({"requireLiteralLeadingDot":true})")));
    const auto state = shell.extension_state<OpenerState>(OPENER_NAME);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->require_literal_leading_dot, true);
    const auto result = open_in_default_browser(*state, "mailto:a@b.example");
    EXPECT_FALSE(result.has_value());  // the system's answer comes back as it was
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:a@b.example"});
}

}  // namespace
}  // namespace tavrino::shell
