// Whole files on Linux under what a user's folder may hold: FIFOs, devices,
// links, read-only files and the leftovers of killed saves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/atomic_file.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

// Reads and saves whole files in a fresh folder per fixture test, then looks at what the disk
// holds afterwards. The usual course is to put a file, set its mode, save over it, and compare its
// text, its mode and the full listing of its folder. The listing matters as much as the text: a
// temporary file left behind, or an entry wrongly removed, shows up only there. Reads of /proc
// need no folder and run without the fixture.
class AtomicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() /
                ("tavrino-atomic-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Removing entries needs write and search rights on the folder that holds them, so the
        // owner's rights are added back first.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so only a
// comparison with some text proves that it was readable.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes in place: an existing file keeps its mode and a link is followed. The stream is a
// temporary, so the file is closed when the statement ends.
void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Looks at a link itself, not at its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits.
mode_t mode_of(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(AtomicFiles, OnlyARegularFileWithinTheBoundIsRead) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path to_zero = root_ / "zero";
    fs::create_symlink("/dev/zero", to_zero);
    const fs::path folder = root_ / "folder";
    fs::create_directory(folder);
    // None of these waits or reads on.
    for (const fs::path& refused : {fifo, to_zero, folder, root_ / "missing"}) {
        // Returning at all is part of the check: a plain blocking open of the FIFO would wait for
        // a writer that never comes, and /dev/zero has no end.
        const auto read = read_whole_file(refused, 1024);
        ASSERT_FALSE(read) << refused;
    }
    EXPECT_NE(read_whole_file(fifo, 1024).error().text.find("not a regular file"),
              std::string::npos);

    const fs::path file = root_ / "file";
    put(file, std::string(100, 'x'));
    EXPECT_EQ(read_whole_file(file, 100), std::string(100, 'x'));  // at the bound
    const auto over = read_whole_file(file, 99);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().text.find("larger than 99 bytes"), std::string::npos)
        << over.error().text;
    put(file, "");
    // The bound is inclusive, so zero bytes fit a bound of 0 and give an empty text, not an error.
    EXPECT_EQ(read_whole_file(file, 0), "");

    // A link to a regular file elsewhere is followed.
    const fs::path link = root_ / "link";
    fs::create_symlink(file, link);
    put(file, "linked");
    EXPECT_EQ(read_whole_file(link, 64), "linked");
}

// A file longer than its recorded size (a /proc file's size is 0) is read to
// its end, under any bound, the largest too.
TEST(AtomicFileReads, AFileLongerThanItsSizeIsReadToItsEnd) {
    const fs::path status = "/proc/self/status";
    for (const std::size_t bound :
         {std::size_t{1} << 20, std::numeric_limits<std::size_t>::max()}) {
        const auto read = read_whole_file(status, bound);
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_TRUE(read->starts_with("Name:")) << *read;
        EXPECT_TRUE(read->ends_with("\n")) << *read;
    }
    // The recorded size of 0 passes any check made beforehand, so the bound must hold for the
    // bytes really read: "Name:" alone is 5, over the 4 allowed.
    EXPECT_FALSE(read_whole_file(status, 4));
}

TEST_F(AtomicFiles, ASaveKeepsTheModeOfTheFileItReplaces) {
    const fs::path file = root_ / "state.json";
    // Modes such as 0664 tell a mode set explicitly from one given at creation: under a umask of
    // 022 the latter would come out as 0644.
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0700}) {
        put(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(replace_file_atomically(file, "new"));
        EXPECT_EQ(contents(file), "new");
        EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
    }
    // A new file gets what an in-place write would give it.
    fs::remove(file);
    // The umask belongs to the whole process, so it is fixed for this one save and then put back.
    // With 022, a new file's 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replace_file_atomically(file, "first"));
    ::umask(mask);
    EXPECT_EQ(mode_of(file), 0644);
    EXPECT_EQ(names_in(root_), std::set<std::string>{"state.json"});
}

TEST_F(AtomicFiles, AFileTheUserMadeReadOnlyOrUnreadableStaysAsItWas) {
    const fs::path file = root_ / "state.json";
    // No mode here lets the owner write. A rename over the file would still succeed, as it needs
    // rights on the folder only, so the refusal has to come from looking at the file.
    for (const mode_t mode : {0444, 0400, 0000, 0044}) {
        put(file, "kept");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const auto saved = replace_file_atomically(file, "new");
        ASSERT_FALSE(saved) << std::oct << mode;
        EXPECT_NE(saved.error().text.find("cannot write"), std::string::npos) << saved.error().text;
        // Gives the owner access again, both to read the text below and for the next round's put.
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(contents(file), "kept") << std::oct << mode;
        EXPECT_EQ(names_in(root_), std::set<std::string>{"state.json"});
    }
}

TEST_F(AtomicFiles, ALinkIsFollowedAndItsTargetReplaced) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "real.json";
    put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const fs::path folder = root_ / "config";
    fs::create_directory(folder);
    // A chain: relative link to an absolute one.
    fs::create_symlink(target, folder / "hop");
    const fs::path link = folder / "state.json";
    fs::create_symlink("hop", link);

    ASSERT_TRUE(replace_file_atomically(link, "new"));
    // Renaming onto the link's own path would turn it into a regular file and leave the target
    // old; these checks tell the two apart.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "hop");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(mode_of(target), 0640);
    EXPECT_EQ(names_in(elsewhere), std::set<std::string>{"real.json"});
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"hop", "state.json"}));

    // A link to nothing yet: its target is made, as an in-place write would.
    const fs::path dangling = folder / "dangling";
    fs::create_symlink(elsewhere / "later.json", dangling);
    ASSERT_TRUE(replace_file_atomically(dangling, "made"));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(contents(elsewhere / "later.json"), "made");

    // What is not a regular file is never replaced.
    const fs::path to_zero = folder / "zero";
    fs::create_symlink("/dev/zero", to_zero);
    EXPECT_FALSE(replace_file_atomically(to_zero, "x"));
    EXPECT_EQ(fs::read_symlink(to_zero), "/dev/zero");
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO must neither be swapped for a regular file nor be opened in a way that waits for a
    // reader.
    EXPECT_FALSE(replace_file_atomically(fifo, "x"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A loop of links.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    EXPECT_FALSE(replace_file_atomically(folder / "loop-a", "x"));
    // The refused saves left no temporary files, and later.json is absent here because it was made
    // beside the link's target.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"dangling", "fifo", "hop", "loop-a",
                                                       "loop-b", "state.json", "zero"}));
}

TEST_F(AtomicFiles, LeftoversOfKilledSavesGoAtTheNextSaveAndNothingElseDoes) {
    const fs::path file = root_ / "state.json";
    put(file, "old");
    // Left by killed saves: this build's names and the earlier builds' ones.
    const std::set<std::string> leftovers = {"state.json.tmp-0123456789abcdef",
                                             "state.json.tmp-4242-0", "state.json.tmp-7-13"};
    for (const std::string& name : leftovers) put(root_ / name, "");
    // Not ours to remove: other names, another file's temporary files, and a
    // save in progress that holds its lock.
    const std::set<std::string> others = {"state.json.tmp-0123456789ABCDEF",
                                          "state.json.tmp-0123",
                                          "state.json.tmp-x-1",
                                          "state.json.tmp-",
                                          "state.json.bak",
                                          "other.json.tmp-0123456789abcdef",
                                          "state.json.tmp-fedcba9876543210"};
    // The first four have the right start but a wrong ending: capital hex digits, 4 digits in
    // place of 16, a letter where a number belongs, and nothing. The last one has a valid ending
    // and is spared only for its lock.
    for (const std::string& name : others) put(root_ / name, "keep");
    const int busy = ::open((root_ / "state.json.tmp-fedcba9876543210").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    // An flock lock belongs to the open file, not to the process, so it also stands against a
    // descriptor that the save below opens in this same process. It must be held until the save
    // returns.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    fs::create_directory(root_ / "state.json.tmp-1-1");  // a folder of that name
    // Both names fit the number-number form of the earlier builds, so only their type, a folder
    // and a link, keeps them.
    fs::create_symlink(file, root_ / "state.json.tmp-2-2");

    ASSERT_TRUE(replace_file_atomically(file, "new"));
    ::close(busy);
    EXPECT_EQ(contents(file), "new");
    std::set<std::string> expected = others;
    expected.insert({"state.json", "state.json.tmp-1-1", "state.json.tmp-2-2"});
    EXPECT_EQ(names_in(root_), expected);
    for (const std::string& name : others) EXPECT_EQ(contents(root_ / name), "keep") << name;
}

TEST_F(AtomicFiles, EachSaveUsesANewTemporaryName) {
    // Many saves in a row leave one file, whatever names they drew.
    const fs::path file = root_ / "state.json";
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(replace_file_atomically(file, std::to_string(i)));
    EXPECT_EQ(contents(file), "49");
    EXPECT_EQ(names_in(root_), std::set<std::string>{"state.json"});
}

}  // namespace
}  // namespace tavrino::platform
