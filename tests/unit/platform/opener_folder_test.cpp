// The opener's folder test on each build: only an existing folder counts,
// any failure to tell counts as no folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.hpp"
#include "platform/opener.hpp"
#include "support/temp_folder.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenerFolderTest, OnlyAnExistingFolderCounts) {
    const tavrino::testing::TempFolder folder("tavrino-folder");
    const fs::path& root = folder.path();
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
}

}  // namespace
}  // namespace tavrino::platform
