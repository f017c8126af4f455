// Threads, the random source and the executable's path on Linux.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstddef>

#include "platform/process.hpp"

namespace tavrino::platform {
namespace {

TEST(LinuxProcess, ThreadHasItsNameAndStack) {
    std::string name;
    std::uint64_t id = 0;
    bool deep_stack_ok = false;
    auto ran = run_thread_and_wait("context", 16u << 20, [&] {
        name = current_thread_name();
        id = current_thread_id();
        // More than the system's default stack of 8 MiB: only the reserved
        // size holds it.
        std::array<volatile char, 12u << 20> big;
        big[0] = 1;
        big[big.size() - 1] = 2;
        deep_stack_ok = big[0] + big[big.size() - 1] == 3;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text;
    EXPECT_EQ(name, "context");
    EXPECT_NE(id, current_thread_id());
    EXPECT_TRUE(deep_stack_ok);
}

TEST(LinuxProcess, ThreadThatCannotStartGivesTheSystemMessage) {
    // A stack larger than the address space cannot be had.
    auto ran = run_thread_and_wait("huge", std::size_t{1} << 62, [] {});
    ASSERT_FALSE(ran.has_value());
    EXPECT_NE(ran.error().text.find("os error"), std::string::npos) << ran.error().text;
}

TEST(LinuxProcess, MainThreadNameLeavesTheProcessName) {
    std::array<char, 16> before{};
    ASSERT_EQ(pthread_getname_np(pthread_self(), before.data(), before.size()), 0);
    name_main_thread();
    EXPECT_EQ(current_thread_name(), "main");
    EXPECT_EQ(current_thread_id(), static_cast<std::uint64_t>(getpid()));
    // The system's name of the main thread is the process's name.
    std::array<char, 16> after{};
    ASSERT_EQ(pthread_getname_np(pthread_self(), after.data(), after.size()), 0);
    EXPECT_STREQ(after.data(), before.data());
    // A thread started afterwards has its own name, not the main thread's.
    std::string started;
    ASSERT_TRUE(run_thread_and_wait("context", 1u << 20, [&] { started = current_thread_name(); }));
    EXPECT_EQ(started, "context");
}

TEST(LinuxProcess, RandomBytesAreFilledAndDiffer) {
    std::array<std::byte, 64> first{};
    std::array<std::byte, 64> second{};
    ASSERT_TRUE(fill_random(first).has_value());
    ASSERT_TRUE(fill_random(second).has_value());
    EXPECT_NE(first, second);
}

TEST(LinuxProcess, ExecutablePathIsThisTest) {
    auto path = executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "unit_platform_linux");
}

TEST(LinuxProcess, Environment) {
    ASSERT_TRUE(set_environment("TAVRINO_PLATFORM_TEST", "vérité").has_value());
    EXPECT_EQ(get_environment("TAVRINO_PLATFORM_TEST"), "vérité");
    EXPECT_EQ(get_environment("TAVRINO_PLATFORM_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace tavrino::platform
