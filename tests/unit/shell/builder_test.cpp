#include "shell/builder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "shell/shell_handle.hpp"

namespace tavrino::shell {
namespace {

std::vector<std::string> names(const ShellBuilder& b) {
    std::vector<std::string> out;
    for (const Extension& e : b.extensions) out.push_back(e.name);
    return out;
}

TEST(RegisterExtension, KeepsRegistrationOrderAndMovesARepeatedNameToTheEnd) {
    ShellBuilder b = make_shell_builder();
    register_extension(b, {.name = "single-instance"});
    register_extension(b, {.name = "window-state"});
    register_extension(b, {.name = "opener"});
    EXPECT_EQ(names(b), (std::vector<std::string>{"single-instance", "window-state", "opener"}));

    register_extension(b, {.name = "single-instance", .page_script = "later"});
    EXPECT_EQ(names(b), (std::vector<std::string>{"window-state", "opener", "single-instance"}));
    EXPECT_EQ(b.extensions.back().page_script, "later");
}

TEST(RegisterExtension, ReservedNamesAreAFatalStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* reserved : {"core", "shell"}) {
        EXPECT_DEATH(
            {
                ShellBuilder b = make_shell_builder();
                register_extension(b, {.name = reserved});
            },
            std::string("extension name `") + reserved + "` is reserved")
            << reserved;
    }
}

TEST(SetupStep, DefaultStepSucceedsAndIsReplaced) {
    ShellBuilder b = make_shell_builder();
    ShellHandle shell(std::make_shared<ShellState>());
    EXPECT_TRUE(b.setup_step(shell).has_value());
    set_setup_step(b, [](ShellHandle&) -> Result<> { return fail("replaced"); });
    EXPECT_EQ(b.setup_step(shell).error().text, "replaced");
}

}  // namespace
}  // namespace tavrino::shell
