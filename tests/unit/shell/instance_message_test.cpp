// The single-instance guard's names and the text a second launch sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/extensions/instance_message.hpp"

namespace tavrino::shell {
namespace {

using namespace std::string_literals;

InstanceMessage decode(std::string_view bytes) {
    return decode_instance_message(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(InstanceNames, AreTheIdentifierWithTheirSuffixes) {
    const InstanceNames names = instance_names("com.kuvbrenta.tavrino");
    EXPECT_EQ(names.mutex_name, "com.kuvbrenta.tavrino-sim");
    EXPECT_EQ(names.message_class_name, "com.kuvbrenta.tavrino-sic");
    EXPECT_EQ(names.message_window_title, "com.kuvbrenta.tavrino-siw");
    EXPECT_EQ(INSTANCE_MESSAGE_CODE, 0x606u);
}

TEST(InstanceMessageEncode, DirectoryThenArgumentsJoinedAndOneZeroByte) {
    struct Case {
        const char* name;
        std::string directory;
        std::vector<std::string> arguments;
        std::string bytes;
    };
    const Case cases[] = {
        {"program only",
         "C:\\Users\\ana",
         {"C:\\kuv\\Tavrino KUV.exe"},
         "C:\\Users\\ana|C:\\kuv\\Tavrino KUV.exe\0"s},
        {"arguments",
         "/home/ana",
         {"tavrino-kuv", "--x", "", "été"},
         "/home/ana|tavrino-kuv|--x||été\0"s},
        {"no arguments", "/d", {}, "/d|\0"s},
        {"unreadable directory", "", {"p"}, "|p\0"s},
        {"directory not UTF-8", "/h\xff", {"p"}, "|p\0"s},
        {"argument not UTF-8",
         "/d",
         {"a\xc3(b\xed\xa0\x80"},
         "/d|a\xef\xbf\xbd(b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\0"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_instance_message(c.directory, c.arguments), c.bytes) << c.name;
    }
}

TEST(InstanceMessageDecode, SplitsAtEverySeparator) {
    struct Case {
        const char* name;
        std::string bytes;
        InstanceMessage message;
    };
    const Case cases[] = {
        {"program only", "/d|p\0"s, {"/d", {"p"}}},
        {"empty pieces kept", "/d|p||x|\0"s, {"/d", {"p", "", "x", ""}}},
        {"no separator", "/d\0"s, {"/d", {}}},
        {"only a separator", "|\0"s, {"", {""}}},
        {"empty", std::string(), {"", {}}},
        {"only the zero byte", "\0"s, {"", {}}},
        {"stops at the first zero byte", "/d|p\0|q\0"s, {"/d", {"p"}}},
        // The byte count is all there is: nothing past it is read.
        {"no zero byte", "/d|p|q", {"/d", {"p", "q"}}},
        {"invalid UTF-8",
         "/\xc0|\xe2\x82|\xf4\x90\x80\x80\0"s,
         {"/\xef\xbf\xbd", {"\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}}},
        // A separator ends an ill-formed sequence: the bytes after it are
        // lone continuation bytes.
        {"separator inside a sequence",
         "/d|\xe2|\x82\xac\0"s,
         {"/d", {"\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.message) << c.name;
    }
}

TEST(InstanceMessageDecode, ReadsOnlyTheCountedBytes) {
    const std::string buffer("/d|p|secret", 11);
    const auto counted = std::as_bytes(std::span(buffer.data(), 4));
    EXPECT_EQ(decode_instance_message(counted), (InstanceMessage{"/d", {"p"}}));
}

TEST(InstanceMessage, RoundTripsWhatTheReceiverCanTellApart) {
    const std::vector<std::string> arguments{"/usr/bin/tavrino-kuv", "", "ça va", "x"};
    const std::string bytes = encode_instance_message("/home/ana/Документы", arguments);
    EXPECT_EQ(decode(bytes), (InstanceMessage{"/home/ana/Документы", arguments}));
    // An argument holding the separator arrives as several.
    const std::vector<std::string> piped{"p", "a|b"};
    EXPECT_EQ(decode(encode_instance_message("/d", piped)),
              (InstanceMessage{"/d", {"p", "a", "b"}}));
}

}  // namespace
}  // namespace tavrino::shell
