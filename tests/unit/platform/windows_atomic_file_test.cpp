// Whole files on Windows: only disk files within the bound are read, a save
// keeps the attributes of the file it replaces and leaves a read-only one
// alone, and leftovers of killed saves go while a save in progress keeps its
// file.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/atomic_file.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = fs::temp_directory_path() /
                ("tavrino-atomic-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(root_))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::set<std::wstring> names_in(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

TEST_F(AtomicFiles, OnlyADiskFileWithinTheBoundIsRead) {
    const fs::path file = root_ / "file";
    put(file, std::string(100, 'x'));
    EXPECT_EQ(read_whole_file(file, 100), std::string(100, 'x'));
    const auto over = read_whole_file(file, 99);
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().text.find("larger than 99 bytes"), std::string::npos)
        << over.error().text;
    EXPECT_FALSE(read_whole_file(root_, 1024));  // a folder
    EXPECT_FALSE(read_whole_file(root_ / "missing", 1024));
    EXPECT_FALSE(read_whole_file(L"\\\\.\\NUL", 1024));  // a device
}

TEST_F(AtomicFiles, ASaveKeepsTheAttributesOfTheFileItReplaces) {
    const fs::path file = root_ / "state.json";
    for (const DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
          DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        put(file, "old");
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), attributes));
        ASSERT_TRUE(replace_file_atomically(file, "new"));
        EXPECT_EQ(contents(file), "new");
        const DWORD now = ::GetFileAttributesW(file.c_str());
        EXPECT_EQ(now & attributes, attributes) << std::hex << now;
        EXPECT_EQ(names_in(root_), std::set<std::wstring>{L"state.json"});
    }
}

TEST_F(AtomicFiles, AReadOnlyFileStaysAsItWas) {
    const fs::path file = root_ / "state.json";
    put(file, "kept");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto saved = replace_file_atomically(file, "new");
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().text.find("cannot write"), std::string::npos) << saved.error().text;
    EXPECT_EQ(contents(file), "kept");
    EXPECT_NE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(names_in(root_), std::set<std::wstring>{L"state.json"});
}

TEST_F(AtomicFiles, LeftoversOfKilledSavesGoAndASaveInProgressKeepsItsFile) {
    const fs::path file = root_ / "state.json";
    put(file, "old");
    for (const wchar_t* name : {L"state.json.tmp-0123456789abcdef", L"state.json.tmp-4242-0"})
        put(root_ / name, "");
    const std::set<std::wstring> others = {L"state.json.tmp-mine", L"state.json.bak",
                                           L"state.json.tmp-fedcba9876543210"};
    for (const std::wstring& name : others) put(root_ / name, "keep");
    // Open as a save holds its file: no sharing of deletion.
    const HANDLE busy =
        ::CreateFileW((root_ / L"state.json.tmp-fedcba9876543210").c_str(), GENERIC_WRITE, 0,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(replace_file_atomically(file, "new"));
    ::CloseHandle(busy);
    EXPECT_EQ(contents(file), "new");
    std::set<std::wstring> expected = others;
    expected.insert(L"state.json");
    EXPECT_EQ(names_in(root_), expected);
}

}  // namespace
}  // namespace tavrino::platform
