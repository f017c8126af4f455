// The Linux build's single-instance primitives: the lock's meaning (new for
// its first holder only, held while anyone holds it) under launches started
// together, and messages through the socket served on the GLib loop, slow
// and hostile senders among them.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_guard.hpp"
#include "support/temp_folder.hpp"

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
        fs::create_directory(root() / "tmp");
        fs::create_directory(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::setenv("TMPDIR", (root() / "tmp").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
    }
    const fs::path& root() const { return folder_.path(); }
    fs::path runtime() const { return root() / "runtime"; }
    fs::path fallback() const {
        return root() / "tmp" / ("tavrino-instance-" + std::to_string(::geteuid()));
    }

    tavrino::testing::TempFolder folder_{"tavrino-si"};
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
    const fs::path kept = root() / "kept";
    fs::rename(path, kept);
    first.reset();
    fs::rename(kept, path);
    EXPECT_FALSE(system.find_message_window(CLASS, TITLE));
    auto second = system.create_message_window(CLASS, TITLE, nullptr);
    ASSERT_TRUE(second);
    EXPECT_TRUE(system.find_message_window(CLASS, TITLE));
}

// A peer that writes the frame itself, as slowly as it likes.
class RawPeer {
public:
    explicit RawPeer(const fs::path& socket)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    void write(std::string_view bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What the owner sent back and whether it closed: nothing yet when it
    // has done neither.
    std::optional<std::string> reply() {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) return std::nullopt;
        char buffer[16];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }

private:
    int fd_;
    bool connected_ = false;
};

std::string frame(std::uint64_t code, std::uint32_t count, std::string_view bytes) {
    std::string out(12, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(code >> (8 * i));
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<char>(count >> (8 * i));
    return out + std::string(bytes);
}

const std::string ANSWER("\x01\0\0\0\0\0\0\0", 8);

TEST_F(InstanceFolders, SlowAndStalledPeersNeverHoldTheLoop) {
    InstanceSystem& system = instance_system();
    std::vector<std::string> received;
    auto window = system.create_message_window(
        CLASS, TITLE, [&](std::uint64_t, std::span<const std::byte> data) {
            received.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
        });
    ASSERT_TRUE(window);
    const fs::path socket = runtime() / (CLASS + "." + TITLE);
    using Clock = std::chrono::steady_clock;
    const auto run_loop_until = [](const std::function<bool()>& done, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    // Stalled in the middle of the header, and in the middle of the bytes.
    RawPeer stalled_header(socket);
    RawPeer stalled_bytes(socket);
    ASSERT_TRUE(stalled_header.connected() && stalled_bytes.connected());
    stalled_header.write(frame(1542, 4, "").substr(0, 5));
    stalled_bytes.write(frame(1542, 1000, "half"));
    // Announces more than a message may hold: dropped unread.
    RawPeer oversized(socket);
    oversized.write(frame(1542, (1u << 20) + 1, "x"));
    // Many at once, each sending its frame a piece at a time.
    const std::string text("/d|p\0", 5);
    const std::string whole = frame(1542, static_cast<std::uint32_t>(text.size()), text);
    std::vector<std::unique_ptr<RawPeer>> drips;
    for (int i = 0; i < 40; ++i) {
        drips.push_back(std::make_unique<RawPeer>(socket));
        // Lets the owner take it: past the backlog a connect would wait.
        run_loop_until([] { return false; }, std::chrono::milliseconds(2));
    }
    const auto started = Clock::now();
    for (std::size_t piece = 0; piece < whole.size(); ++piece) {
        for (auto& drip : drips) drip->write(whole.substr(piece, 1));
        run_loop_until([] { return false; }, std::chrono::milliseconds(20));
    }
    // A sender that sends its frame at once is heard meanwhile.
    auto peer = system.find_message_window(CLASS, TITLE);
    ASSERT_TRUE(peer);
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        peer->send(1542, std::as_bytes(std::span(text)));
        sent = true;
    });
    EXPECT_TRUE(run_loop_until([&] { return sent.load(); }, std::chrono::seconds(3)));
    sender.join();
    // Well before the 5-second deadline that holds back the stalled ones.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(oversized.reply(), "");
    EXPECT_TRUE(run_loop_until([&] { return received.size() == drips.size() + 1; },
                               std::chrono::seconds(3)));
    for (const std::string& message : received) EXPECT_EQ(message, text);
    for (auto& drip : drips) EXPECT_EQ(drip->reply(), ANSWER);
    EXPECT_EQ(stalled_header.reply(), std::nullopt);
    EXPECT_EQ(stalled_bytes.reply(), std::nullopt);

    // One deadline for the whole frame: the stalled peers are dropped once it
    // has passed, unheard.
    EXPECT_TRUE(
        run_loop_until([&] { return stalled_header.reply() == "" && stalled_bytes.reply() == ""; },
                       std::chrono::seconds(8)));
    EXPECT_EQ(received.size(), drips.size() + 1);
}

}  // namespace
}  // namespace tavrino::platform
