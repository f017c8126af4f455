#pragma once
// A private home for one test: on Linux the XDG folders point into a fresh
// temporary folder for the test's lifetime. Windows' known folders cannot be
// redirected, so there the test works in the real ones.

#include <cstdlib>
#include <filesystem>

#include "platform/folders.hpp"
#include "support/temp_folder.hpp"

namespace tavrino::testing {

class TempHome {
public:
    TempHome() {
#ifndef _WIN32
        set_data(root() / "data");
        ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
#endif
    }
    ~TempHome() {
#ifndef _WIN32
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
#endif
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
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
    TempFolder root_;
};

}  // namespace tavrino::testing
