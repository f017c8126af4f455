// The Linux build's single-instance primitives: the lock's meaning (new for
// its first holder only, held while anyone holds it) under launches started
// together, and one message through the socket served on the GLib loop.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_guard.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string NAME = "com.kuvbrenta.tavrino-sim";
const std::string CLASS = "com.kuvbrenta.tavrino-sic";
const std::string TITLE = "com.kuvbrenta.tavrino-siw";

// A private runtime folder and a temporary folder of the test's own.
class InstanceFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("tavrino-si-" + std::to_string(rd()));
        fs::create_directories(root_ / "tmp");
        fs::create_directory(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path runtime() const { return root_ / "runtime"; }
    fs::path fallback() const {
        return root_ / "tmp" / ("tavrino-instance-" + std::to_string(::geteuid()));
    }

    fs::path root_;
};

TEST_F(InstanceFolders, OnlyOneOfLaunchesStartedTogetherFindsTheNameNew) {
    constexpr int LAUNCHES = 16;
    InstanceSystem& system = instance_system();
    for (int round = 0; round < 20; ++round) {
        std::vector<InstanceMutexClaim> claims(LAUNCHES);
        std::atomic<bool> go = false;
        std::vector<std::thread> launches;
        for (int i = 0; i < LAUNCHES; ++i) {
            launches.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                claims[static_cast<std::size_t>(i)] = system.create_mutex(NAME);
            });
        }
        go = true;
        for (auto& launch : launches) launch.join();
        int new_ones = 0;
        for (const auto& claim : claims) {
            ASSERT_TRUE(claim.mutex);
            new_ones += claim.existed ? 0 : 1;
        }
        ASSERT_EQ(new_ones, 1) << "round " << round;
        // Every holder gone: the name is new again for the next round.
    }
}

TEST_F(InstanceFolders, TheNameExistsWhileAnyHolderRemains) {
    InstanceSystem& system = instance_system();
    auto owner = system.create_mutex(NAME);
    auto independent = system.create_mutex(NAME);
    EXPECT_FALSE(owner.existed);
    EXPECT_TRUE(independent.existed);
    owner.mutex->release();
    EXPECT_TRUE(system.create_mutex(NAME).existed);  // the independent one still holds it
    independent.mutex.reset();
    auto next = system.create_mutex(NAME);
    EXPECT_FALSE(next.existed);
    EXPECT_TRUE(fs::is_regular_file(runtime() / NAME));
}

TEST_F(InstanceFolders, ARuntimeFolderOthersCanReachIsNotUsed) {
    fs::permissions(runtime(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    auto claim = instance_system().create_mutex(NAME);
    ASSERT_TRUE(claim.mutex);
    EXPECT_FALSE(fs::exists(runtime() / NAME));
    EXPECT_TRUE(fs::is_regular_file(fallback() / NAME));
    EXPECT_EQ(fs::status(fallback()).permissions(), fs::perms::owner_all);
}

TEST_F(InstanceFolders, OneMessageReachesTheWindowAndTheSenderWaitsForIt) {
    InstanceSystem& system = instance_system();
    EXPECT_FALSE(system.find_message_window(CLASS, TITLE));

    std::vector<std::pair<std::uint64_t, std::string>> received;
    auto window = system.create_message_window(
        CLASS, TITLE, [&](std::uint64_t code, std::span<const std::byte> data) {
            received.emplace_back(
                code, std::string(reinterpret_cast<const char*>(data.data()), data.size()));
        });
    ASSERT_TRUE(window);

    const std::string text("/d|p|a\0"s);
    auto peer = system.find_message_window(CLASS, TITLE);
    ASSERT_TRUE(peer);
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        peer->send(1542, std::as_bytes(std::span(text)));
        sent = true;
    });
    // The sender comes back only after the loop has handled the message: were
    // it not to wait, the loop would end with nothing received.
    while (!sent) {
        g_main_context_iteration(nullptr, FALSE);
    }
    sender.join();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 1542u);
    EXPECT_EQ(received[0].second, text);

    window.reset();
    EXPECT_FALSE(system.find_message_window(CLASS, TITLE));
    EXPECT_FALSE(fs::exists(runtime() / (CLASS + "." + TITLE)));
}

TEST_F(InstanceFolders, AStaleSocketIsNotARunningInstanceAndIsReplaced) {
    InstanceSystem& system = instance_system();
    auto first = system.create_message_window(CLASS, TITLE, nullptr);
    ASSERT_TRUE(first);
    // An instance that ended abruptly leaves its socket file behind.
    const fs::path path = runtime() / (CLASS + "." + TITLE);
    const fs::path kept = root_ / "kept";
    fs::rename(path, kept);
    first.reset();
    fs::rename(kept, path);
    EXPECT_FALSE(system.find_message_window(CLASS, TITLE));
    auto second = system.create_message_window(CLASS, TITLE, nullptr);
    ASSERT_TRUE(second);
    EXPECT_TRUE(system.find_message_window(CLASS, TITLE));
}

}  // namespace
}  // namespace tavrino::platform
