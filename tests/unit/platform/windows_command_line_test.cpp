// An argument quoted into a command line is read back whole by the
// system's own reader, CommandLineToArgvW, whatever quotes, backslashes and
// blanks it holds: a target never becomes two arguments or an option.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/command_line.hpp"

namespace tavrino::platform::windows {
namespace {

std::vector<std::wstring> read_back(const std::wstring& command_line) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> read;
    if (arguments == nullptr) return read;
    for (int i = 0; i < count; ++i) read.emplace_back(arguments[i]);
    ::LocalFree(arguments);
    return read;
}

TEST(WindowsCommandLine, AQuotedArgumentReadsBackWhole) {
    const wchar_t* cases[] = {
        L"",
        L"plain",
        L"https://example.com/a b?q=1&r=2#f",
        L"C:\\Program Files\\a b\\",
        L"C:\\dir\\\\",
        L"say \"hi\"",
        L"\\\"",
        L"\\\\\"\\\\",
        L"a\\\\b\\c",
        L"\" --option \"",
        L"tab\there",
        L"\u00e9t\u00e9 \u65e5\u672c",
    };
    for (const wchar_t* argument : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(argument)));
        const std::wstring line = L"program.exe " + quoted_argument(argument);
        EXPECT_EQ(read_back(line), (std::vector<std::wstring>{L"program.exe", argument}));
    }
}

TEST(WindowsCommandLine, TheQuotedForm) {
    EXPECT_EQ(quoted_argument(L"a b"), L"\"a b\"");
    EXPECT_EQ(quoted_argument(L"a\\b"), L"\"a\\b\"");
    EXPECT_EQ(quoted_argument(L"a\\"), L"\"a\\\\\"");
    EXPECT_EQ(quoted_argument(L"a\\\"b"), L"\"a\\\\\\\"b\"");
}

}  // namespace
}  // namespace tavrino::platform::windows
