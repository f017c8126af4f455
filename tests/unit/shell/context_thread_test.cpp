#include "shell/context_thread.hpp"

#include <gtest/gtest.h>

namespace tavrino::shell {
namespace {

TEST(ContextThread, HandsTheBuiltRecordBack) {
    const context::AppContext c = build_context_on_thread(context::AssetTable{}, 8 << 20);
    EXPECT_EQ(c.settings.app_identifier, "com.kuvbrenta.tavrino");
}

TEST(ContextThread, AThreadThatCannotStartIsAFatalStopAtTheCallersPosition) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No system reserves a stack of a quarter of the address space.
    constexpr std::size_t impossible = std::size_t{1} << 62;
#ifdef _WIN32
    // GoogleTest's regular expressions on Windows know no brackets.
    const char* report =
        "stopped at tests/unit/shell/context_thread_test.cpp:\\d+:\\d+:\n"
        "unable to create thread with \\d+MiB stack: ";
#else
    const char* report =
        "thread '[^']+' \\([0-9]+\\) stopped at tests/unit/shell/context_thread_test.cpp:"
        "[0-9]+:[0-9]+:\nunable to create thread with [0-9]+MiB stack: ";
#endif
    EXPECT_DEATH((void)build_context_on_thread(context::AssetTable{}, impossible), report);
}

}  // namespace
}  // namespace tavrino::shell
