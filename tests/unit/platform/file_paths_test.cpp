// Paths looked up by the system's own calls on each build: presence with and
// without following links, the canonical form, and the absolute form.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/file_paths.hpp"
#include "platform/folders.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

// Runs the path lookups against a real folder tree that SetUp makes under the temporary folder: a
// file in a folder and, where the system lets it, a link to the folder, a link to nothing and a
// link to itself. The fixture's tests work from root_ and check the link cases only when links_ is
// true. The absolute form needs no tree, so its test stands outside the fixture.
class FilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("tavrino-file-paths-" + std::to_string(rd()));
        fs::create_directories(root_ / "folder");
        std::ofstream(root_ / "folder" / "file.txt") << "f";
        std::error_code error;
        // A system may refuse to make links, so the error is collected and not thrown. Each later
        // link is tried only after a success, since a successful call clears the error and would
        // hide an earlier refusal: links_ is true only when all three exist.
        fs::create_directory_symlink(root_ / "folder", root_ / "link", error);
        if (!error) fs::create_symlink(root_ / "none", root_ / "dangling", error);
        if (!error) fs::create_symlink("loop", root_ / "loop", error);
        links_ = !error;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    bool links_ = false;
};

TEST_F(FilePaths, Presence) {
    struct Case {
        fs::path path;
        PathPresence followed;
        PathPresence itself;
    };
    constexpr auto PRESENT = PathPresence::present;
    constexpr auto MISSING = PathPresence::missing;
    std::vector<Case> cases = {
        {root_ / "folder", PRESENT, PRESENT},
        {root_ / "folder" / "file.txt", PRESENT, PRESENT},
        {root_ / "none", MISSING, MISSING},
        {root_ / "none" / "deeper", MISSING, MISSING},
        // A file where a folder would be: nothing is below it.
        {root_ / "folder" / "file.txt" / "x", MISSING, MISSING},
    };
    if (links_) {
        cases.push_back({root_ / "link" / "file.txt", PRESENT, PRESENT});
        // Followed, this link ends at the absent "none"; the link itself is there. The loop below
        // has no end to reach, so following it proves neither presence nor absence.
        cases.push_back({root_ / "dangling", MISSING, PRESENT});
        cases.push_back({root_ / "loop", PathPresence::unknown, PRESENT});
    }
    for (const Case& one : cases) {
        EXPECT_EQ(path_presence(one.path, true), one.followed) << path_to_utf8(one.path);
        EXPECT_EQ(path_presence(one.path, false), one.itself) << path_to_utf8(one.path);
    }
}

TEST_F(FilePaths, CanonicalPath) {
    const auto file = canonical_path(root_ / "folder" / "file.txt");
    ASSERT_TRUE(file.has_value()) << file.error().text;
    EXPECT_TRUE(file->is_absolute()) << path_to_utf8(*file);
    EXPECT_EQ(file->filename(), fs::path("file.txt"));

    // From folder, "." stays, ".." goes up to root_ and "folder" comes down again: the same file.
    const auto spelled = canonical_path(root_ / "folder" / "." / ".." / "folder" / "file.txt");
    ASSERT_TRUE(spelled.has_value()) << spelled.error().text;
    EXPECT_EQ(*spelled, *file);
    if (links_) {
        const auto through_link = canonical_path(root_ / "link" / "file.txt");
        ASSERT_TRUE(through_link.has_value()) << through_link.error().text;
        EXPECT_EQ(*through_link, *file);
        EXPECT_FALSE(canonical_path(root_ / "loop").has_value());
    }
    EXPECT_FALSE(canonical_path(root_ / "none").has_value());
}

TEST(FilePathsAbsolute, RelativeToTheCurrentFolder) {
    const auto made = absolute_path(fs::path("some") / "file.txt");
    ASSERT_TRUE(made.has_value()) << made.error().text;
    // Nothing makes some/file.txt, so the absolute form must not depend on the file existing.
    EXPECT_EQ(made->lexically_normal(),
              (fs::current_path() / "some" / "file.txt").lexically_normal());

    const fs::path already = fs::current_path() / "x";
    const auto kept = absolute_path(already);
    ASSERT_TRUE(kept.has_value()) << kept.error().text;
    EXPECT_EQ(kept->lexically_normal(), already.lexically_normal());
}

}  // namespace
}  // namespace tavrino::platform
