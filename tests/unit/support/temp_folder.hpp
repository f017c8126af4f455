#pragma once
// A fresh, empty temporary folder for one test, removed with everything in
// it when the test is done.

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace tavrino::testing {

class TempFolder {
public:
    // Named "<prefix>-<random>" in the system's temporary folder; a name that
    // is taken is drawn again.
    explicit TempFolder(std::string_view prefix = "tavrino-test") {
        std::random_device random;
        do {
            path_ =
                std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavrino::testing
