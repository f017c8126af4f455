#pragma once
// A private home for one test: on Linux the XDG folders point into a fresh
// temporary folder for the test's lifetime. Windows' known folders cannot be
// redirected, so there the test works in the real ones.

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/folders.hpp"

namespace tavrino::testing {

class TempHome {
public:
    TempHome() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("tavrino-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_);
#ifndef _WIN32
        set_data(root_ / "data");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
#endif
    }
    ~TempHome() {
#ifndef _WIN32
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
#endif
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data() const { return *platform::local_app_data_base(); }
    bool redirectable() const {
#ifdef _WIN32
        return false;
#else
        return true;
#endif
    }
    void set_data([[maybe_unused]] const std::filesystem::path& folder) {
#ifndef _WIN32
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
#endif
    }

private:
    std::filesystem::path root_;
};

}  // namespace tavrino::testing
