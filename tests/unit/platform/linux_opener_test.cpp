// Opening with the system on Linux: the folder test, and xdg-open started
// with the target as its one argument and no descriptor but the standard
// streams. A fake xdg-open first on PATH records what it was given. Showing
// items selected: a file manager of the test's own on a private session bus,
// and the folder through xdg-open where no bus answers.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/opener.hpp"
#include "support/temp_folder.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a new folder with a fake xdg-open first on PATH, calls the opener and compares
// what the fake logged with what was asked. The tests that reveal items also point the session bus
// address at a socket that does not exist or at the bus of FakeFileManager, which records its
// calls on a thread of its own. PATH, the bus address and the current folder belong to the whole
// process, so whatever changes them puts them back.
class LinuxOpener : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "folder");
        std::ofstream(root_ / "file.txt") << "x";
        fs::create_directory_symlink(root_ / "folder", root_ / "folder-link");
        // Writes its arguments and whether it holds descriptor 50.
        const fs::path fake = root_ / "bin" / "xdg-open";
        // The script looks for its own descriptor 50 under /proc, so it says yes only if it
        // inherited one. Brackets show where arguments end: "a b" as one argument logs [a b], as
        // two [a] [b]. The log is written under another name and then moved, so recorded() cannot
        // read half of it. The stream is a temporary, closed at the end of the statement and so
        // before anything runs the script.
        std::ofstream(fake)
            << "#!/bin/sh\n"
               "held=no; [ -e /proc/$$/fd/50 ] && held=yes\n"
               "out=\""
            << (root_ / "log").string()
            << "\"\n"
               "{ printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;\n"
               "  echo; echo \"fd 50: $held\"; } > \"$out.part\"\n"
               "mv \"$out.part\" \"$out\"\n";
        // A file made by a stream has no execute permission, and without it the script could not
        // be started.
        fs::permissions(fake, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        old_path_ = path != nullptr ? path : "";
        ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    // Runs after a failed ASSERT too, and also undoes the PATH that a test set itself.
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

    // What the fake xdg-open recorded, once it has.
    std::string recorded() const {
        // The opener may return before the program has written its log, so this polls every 20 ms
        // for up to 10 seconds. After that the text "(nothing)" makes the caller's comparison fail
        // with a readable message.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream log(root_ / "log");
            if (log) {
                std::stringstream text;
                text << log.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "(nothing)";
    }

    const tavrino::testing::TempFolder folder_{"tavrino-opener"};
    // A reference to the path held by folder_, which therefore has to be declared first: members
    // are initialised in the order of their declaration.
    const fs::path& root_ = folder_.path();
    std::string old_path_;
};

TEST_F(LinuxOpener, NamesFolderFollowsLinksAndCountsFailuresAsNoFolder) {
    EXPECT_TRUE(names_folder(root_ / "folder"));
    EXPECT_TRUE(names_folder(root_ / "folder-link"));
    EXPECT_FALSE(names_folder(root_ / "file.txt"));
    EXPECT_FALSE(names_folder(root_ / "missing"));
    EXPECT_FALSE(names_folder(""));
    EXPECT_FALSE(names_folder("https://other.example/"));
}

TEST_F(LinuxOpener, StartsXdgOpenWithTheTargetAndOnlyTheStandardStreams) {
    // A descriptor without close-on-exec that the child must not get.
    const int leaked = ::dup2(STDIN_FILENO, 50);
    // The number has to be the one the fake script looks for under /proc.
    ASSERT_EQ(leaked, 50);
    // The space, $( ), & and # would be split or acted on by a shell in between. The log must show
    // the whole text unchanged inside one pair of brackets.
    const auto opened = open_with_system("https://other.example/a b?$(touch x)&q=1#f");
    ::close(leaked);
    // Stops here on failure, since recorded() would otherwise wait its full time for a log nobody
    // writes. The descriptor is already closed by then.
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    const std::string log = recorded();
    EXPECT_NE(log.find("args: [https://other.example/a b?$(touch x)&q=1#f]\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("fd 50: no\n"), std::string::npos) << log;
}

TEST_F(LinuxOpener, AFolderGoesToTheFileManagerAsAnAbsolutePath) {
    // The relative name "folder" has to be resolved against root_, so the current folder is
    // changed for the one call. It is put back before the first ASSERT, which would leave the test
    // early.
    const fs::path previous = fs::current_path();
    fs::current_path(root_);
    const auto opened = open_with_system("folder");
    fs::current_path(previous);
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    EXPECT_EQ(recorded(), "args: [" + (root_ / "folder").string() + "]\nfd 50: no\n");
}

TEST_F(LinuxOpener, NoOpenerOnThePathIsAnError) {
    ::setenv("PATH", (root_ / "missing").c_str(), 1);
    const auto opened = open_with_system("https://other.example/");
    ASSERT_FALSE(opened.has_value());
    // Error 2 is ENOENT on Linux: PATH holds a single folder, which does not exist, so no program
    // can be found.
    EXPECT_NE(opened.error().text.find("os error 2"), std::string::npos) << opened.error().text;
}

TEST_F(LinuxOpener, StartsANamedProgramWithTheTargetAsItsOneArgument) {
    // The copy keeps the execute permission and the log's path inside the script, so recorded()
    // works for it as well.
    fs::copy_file(root_ / "bin" / "xdg-open", root_ / "bin" / "viewer");
    const auto opened = open_with_program("viewer", "/tmp/a b;$(touch x)");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    EXPECT_EQ(recorded(), "args: [/tmp/a b;$(touch x)]\nfd 50: no\n");
    // An empty program name and one that is not on PATH are both reported as errors to the caller.
    EXPECT_FALSE(open_with_program("", "/tmp").has_value());
    EXPECT_FALSE(open_with_program("no-such-viewer", "/tmp").has_value());
}

// The session bus address for one test, put back afterwards.
class BusAddress {
public:
    explicit BusAddress(const std::string& address) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    // Tells a variable that was not set from one that was set but empty: the first is removed
    // again, the second gets its empty value back.
    ~BusAddress() {
        if (old_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // A copy would put the old address back a second time, possibly while another object's address
    // is still meant to hold.
    BusAddress(const BusAddress&) = delete;
    BusAddress& operator=(const BusAddress&) = delete;

private:
    std::optional<std::string> old_;
};

TEST_F(LinuxOpener, WithoutAFileManagerOnTheBusEachFolderIsOpened) {
    // Nothing listens at this path, so connecting to the bus fails and the opener has to fall back
    // to xdg-open.
    const BusAddress no_bus("unix:path=" + (root_ / "no-bus").string());
    std::ofstream(root_ / "folder" / "b.txt") << "b";
    const auto shown =
        reveal_in_file_manager({(root_ / "file.txt").string(), (root_ / "folder").string()});
    ASSERT_TRUE(shown.has_value()) << shown.error().text;
    // Both items are in the root: one folder, opened once.
    EXPECT_EQ(recorded(), "args: [" + root_.string() + "]\nfd 50: no\n");
}

// A session bus of the test's own (dbus-daemon) with a file manager that
// records what it is asked to show.
class FakeFileManager {
public:
    // Starts the daemon, connects to it, registers the object and asks for the name, then serves
    // calls on a thread. A step that fails leaves ready_ false and the later pointers null, which
    // the destructor allows for, so the test must check ready() first.
    explicit FakeFileManager(const fs::path& folder) {
        const std::string command =
            "dbus-daemon --config-file=/usr/share/dbus-1/session.conf "
            "--fork --print-address=1 --print-pid=1 --address=unix:path=" +
            (folder / "bus").string();
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr) return;
        char line[512];
        // The daemon prints its address and then its process id, one line each, on the standard
        // output that popen reads.
        if (std::fgets(line, sizeof line, out) != nullptr) address_ = line;
        if (std::fgets(line, sizeof line, out) != nullptr) daemon_ = std::atoi(line);
        ::pclose(out);
        while (!address_.empty() && address_.back() == '\n') address_.pop_back();
        if (address_.empty()) return;

        // GDBus delivers the calls of a registered object to the context that was the thread's
        // default at registration. This private one is therefore pushed before the setup and later
        // run by serving_; the global default context is run by nobody here.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_ != nullptr) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.FileManager1'>"
                "<method name='ShowItems'><arg type='as' direction='in'/>"
                "<arg type='s' direction='in'/></method></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable table{&FakeFileManager::called, nullptr, nullptr, {}};
            // Registered before the name is requested, so whoever finds the name on the bus also
            // finds the object behind it. The registration keeps its own reference to the
            // interface description, so the node can be released right after.
            g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                              node->interfaces[0], &table, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4U), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (owned != nullptr) {
                g_variant_unref(owned);
                ready_ = true;
            }
        }
        // Has to happen on the thread that pushed it, and before serving_ takes the context over.
        g_main_context_pop_thread_default(context_);
        if (ready_) serving_ = std::thread([this] { g_main_loop_run(loop_); });
    }
    // The loop is stopped and its thread joined first, so called() no longer runs while the
    // members it uses go away. The connection closes before the daemon is told to end.
    ~FakeFileManager() {
        if (serving_.joinable()) {
            g_main_loop_quit(loop_);
            serving_.join();
        }
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (loop_ != nullptr) g_main_loop_unref(loop_);
        if (context_ != nullptr) g_main_context_unref(context_);
        // A process id of 0 would send the signal to the test's own process group.
        if (daemon_ > 0) ::kill(daemon_, SIGTERM);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    // Returns a copy made under the lock, because called() appends from the serving thread.
    std::vector<std::string> shown() {
        const std::scoped_lock lock(mutex_);
        return shown_;
    }

private:
    // Stores the addresses before it replies, so a caller that waits for the reply finds them in
    // shown(). The lock ends with the inner block, before the reply is sent.
    static void called(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, void* self) {
        auto* manager = static_cast<FakeFileManager*>(self);
        if (std::string_view(method) == "ShowItems") {
            GVariantIter* uris = nullptr;
            const char* startup = nullptr;
            // The array comes as a new iterator that has to be freed; the & makes the string a
            // pointer into parameters, which must not be freed.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const char* uri = nullptr;
            const std::scoped_lock lock(manager->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri)) manager->shown_.emplace_back(uri);
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    std::string address_;
    pid_t daemon_ = 0;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    bool ready_ = false;
    std::thread serving_;
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

TEST_F(LinuxOpener, TheFileManagerOnTheBusShowsEachItemSelected) {
    FakeFileManager manager(root_);
    ASSERT_TRUE(manager.ready()) << "no private session bus (dbus-daemon)";
    // Declared after the manager, so it is destroyed first: the old address is back before the
    // private bus ends.
    const BusAddress bus(manager.address());
    // The names hold a space and a percent sign, which a file address has to escape: "with
    // space/c%d.txt" becomes "with%20space/c%25d.txt". The slashes stay as they are.
    fs::create_directories(root_ / "with space");
    std::ofstream(root_ / "with space" / "c%d.txt") << "c";
    const auto shown = reveal_in_file_manager(
        {(root_ / "file.txt").string(), (root_ / "with space" / "c%d.txt").string()});
    ASSERT_TRUE(shown.has_value()) << shown.error().text;
    EXPECT_EQ(manager.shown(), (std::vector<std::string>{
                                   "file://" + (root_ / "file.txt").string(),
                                   "file://" + (root_ / "with%20space").string() + "/c%25d.txt"}));
    // The file manager answered: xdg-open was not asked.
    EXPECT_FALSE(fs::exists(root_ / "log"));
}

}  // namespace
}  // namespace tavrino::platform
