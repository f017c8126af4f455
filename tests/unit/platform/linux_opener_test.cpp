// Opening with the system on Linux: the folder test, and xdg-open started
// with the target as its one argument and no descriptor but the standard
// streams. A fake xdg-open first on PATH records what it was given.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/opener.hpp"
#include "support/temp_folder.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

class LinuxOpener : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "folder");
        std::ofstream(root_ / "file.txt") << "x";
        fs::create_directory_symlink(root_ / "folder", root_ / "folder-link");
        // Writes its arguments and whether it holds descriptor 50.
        const fs::path fake = root_ / "bin" / "xdg-open";
        std::ofstream(fake)
            << "#!/bin/sh\n"
               "held=no; [ -e /proc/$$/fd/50 ] && held=yes\n"
               "out=\""
            << (root_ / "log").string()
            << "\"\n"
               "{ printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;\n"
               "  echo; echo \"fd 50: $held\"; } > \"$out.part\"\n"
               "mv \"$out.part\" \"$out\"\n";
        fs::permissions(fake, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

    // What the fake xdg-open recorded, once it has.
    std::string recorded() const {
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
    ASSERT_EQ(leaked, 50);
    const auto opened = open_with_system("https://other.example/a b?$(touch x)&q=1#f");
    ::close(leaked);
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    const std::string log = recorded();
    EXPECT_NE(log.find("args: [https://other.example/a b?$(touch x)&q=1#f]\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("fd 50: no\n"), std::string::npos) << log;
}

TEST_F(LinuxOpener, AFolderGoesToTheFileManagerAsAnAbsolutePath) {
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
    EXPECT_NE(opened.error().text.find("os error 2"), std::string::npos) << opened.error().text;
}

}  // namespace
}  // namespace tavrino::platform
