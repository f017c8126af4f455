// The opener's folder test on each build: only an existing folder counts,
// any failure to tell counts as no folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/folders.hpp"
#include "platform/opener.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenerFolderTest, OnlyAnExistingFolderCounts) {
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / ("tavrino-folder-" + std::to_string(rd()));
    fs::create_directories(root / "dossier \xC3\xA9t\xC3\xA9");
    std::ofstream(root / "file.txt") << "x";
    const auto text = [](const fs::path& path) { return path_to_utf8(path); };

    EXPECT_TRUE(names_folder(text(root)));
    EXPECT_TRUE(names_folder(text(root / "dossier \xC3\xA9t\xC3\xA9")));
    EXPECT_FALSE(names_folder(text(root / "file.txt")));
    EXPECT_FALSE(names_folder(text(root / "missing")));
    EXPECT_FALSE(names_folder(""));
    EXPECT_FALSE(names_folder("https://other.example/"));
    EXPECT_FALSE(names_folder("mailto:someone@example.com"));

    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace tavrino::platform
