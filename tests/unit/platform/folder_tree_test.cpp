// Creating a folder tree on each build: the error of a tree that cannot be
// made carries the system's words and leaves naming the folder to the caller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/folders.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderTree, AnUnmakeableTreeIsAnErrorThatNamesNoPath) {
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / ("tavrino-tree-" + std::to_string(rd()));
    fs::create_directories(root);
    std::ofstream(root / "blocker") << "a file, not a folder";

    // The file in the way is the folder itself, or one of its parents.
    for (const fs::path& folder : {root / "blocker", root / "blocker" / "inside" / "deeper"}) {
        const auto made = create_folder_tree(folder);
        ASSERT_FALSE(made.has_value()) << path_to_utf8(folder);
        const std::string& text = made.error().text;
        EXPECT_NE(text.find("(os error "), std::string::npos) << text;
        EXPECT_EQ(text.find("blocker"), std::string::npos) << text;
        EXPECT_EQ(text.find(path_to_utf8(root)), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "blocker"));

    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace tavrino::platform
