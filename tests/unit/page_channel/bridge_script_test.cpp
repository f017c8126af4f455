/*
 * Checks the script that is put into pages so that they can send commands. One test takes it from
 * a finished ShellBuilder and looks for the key, system name and base address of the platform; the
 * other calls page_bridge_script directly with values that need escaping.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/builder.hpp"
#include "shell/page_channel/bridge_script.hpp"

namespace tavrino::shell::page_channel {
namespace {

TEST(PageBridgeScript, TheBuilderPreparesItWithItsKeyAndTheSystemName) {
    const ShellBuilder builder = make_shell_builder();
    // ASSERT, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(builder.page_scripts.size(), 1u);
    const std::string& script = builder.page_scripts.front();
    EXPECT_NE(script.find("KEY = \"" + builder.invoke_key + "\""), std::string::npos);
#ifdef _WIN32
    EXPECT_NE(script.find("OS = \"windows\""), std::string::npos);
    EXPECT_NE(script.find("\"http://ipc.localhost/\""), std::string::npos);
#else
    EXPECT_NE(script.find("OS = \"linux\""), std::string::npos);
    EXPECT_NE(script.find("\"ipc://localhost/\""), std::string::npos);
#endif
    for (const char* mark : {"@KEY@", "@OS@", "@BASE@"})  // every mark replaced
        EXPECT_EQ(script.find(mark), std::string::npos) << mark;
    for (const char* part : {"'__SHELL__'", "'ipc'", "Object.freeze", "'Shell-Invoke-Key'",
                             "'Shell-Callback'", "'Shell-Error'", "'Shell-Response'",
                             "window.webkit.messageHandlers.ipc.postMessage", "invokeKey"})
        EXPECT_NE(script.find(part), std::string::npos) << part;
}

TEST(PageBridgeScript, ValuesAreWrittenAsScriptStrings) {
    const std::string script = page_bridge_script("a\"b\\c", "linux", "ipc://localhost/");
    // The key a"b\c needs a backslash before its quote and before its own backslash; written as it
    // stands, it would end the script string early.
    EXPECT_NE(script.find(R"(KEY = "a\"b\\c")"), std::string::npos);
    // A key that holds another mark keeps it: Z85 keys may hold "@".
    const std::string marked = page_bridge_script("k@OS@k", "linux", "ipc://localhost/");
    EXPECT_NE(marked.find(R"(KEY = "k@OS@k")"), std::string::npos);
}

}  // namespace
}  // namespace tavrino::shell::page_channel
