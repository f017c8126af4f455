// The window-state file: what the reader accepts and refuses, and the exact
// layout the writer produces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/extensions/window_state_file.hpp"

namespace tavrino::shell {
namespace {

// The members without their braces and without a comma at the end, so that a test can put other
// keys before or after them.
const std::string RECORD_KEYS_IN_ORDER =
    R"("width": 800, "height": 600, "x": -10, "y": 20, "prev_x": 5, "prev_y": 6,)"
    R"( "maximized": true, "visible": false, "decorated": false, "fullscreen": true)";

// The same values as the text above, in the field order that the array form also uses.
const WindowStateRecord RECORD{800, 600, -10, 20, 5, 6, true, false, false, true};

// Puts the members in one record labelled `principale`. The record is the second level of nesting,
// after the outer object.
std::string object_with(const std::string& members) {
    return R"({"principale": {)" + members + "}}";
}

// Gives arrays inside each other, so nested(2) is `[[]]`. As a value inside a record, nested(125)
// reaches level 2 + 125 = 127, the deepest that is accepted, and nested(126) reaches 128, which is
// refused.
std::string nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += '[';
    for (int i = 0; i < levels; ++i) text += ']';
    return text;
}

struct GoodFile {
    const char* name;
    std::string text;
    WindowStateMap expected;
};

TEST(WindowStateFileReader, AcceptsEveryFormTheRulesAllow) {
    const std::vector<GoodFile> cases = {
        {"empty object", "{}", {}},
        {"keys in file order", object_with(RECORD_KEYS_IN_ORDER), {{"principale", RECORD}}},
        {"keys in any order",
         object_with(R"("fullscreen": true, "prev_y": 6, "x": -10, "height": 600, "width": 800,)"
                     R"( "decorated": false, "y": 20, "visible": false, "prev_x": 5,)"
                     R"( "maximized": true)"),
         {{"principale", RECORD}}},
        {"array form",
         R"({"principale": [800, 600, -10, 20, 5, 6, true, false, false, true]})",
         {{"principale", RECORD}}},
        {"other keys skipped with any value, repeated too",
         object_with(R"("extra": {"a": [1.5, null, "t", 1e40]}, "extra": null, )" +
                     RECORD_KEYS_IN_ORDER + R"(, "z": "text")"),
         {{"principale", RECORD}}},
        {"limits of the integer ranges",
         R"({"w": [4294967295, 0, -2147483648, 2147483647, -0, 0, false, true, true, false]})",
         {{"w", {4294967295u, 0, -2147483648, 2147483647, 0, 0, false, true, true, false}}}},
        {"white space around", " \t\r\n{}\n\t \r", {}},
        {"labels are any text",
         R"({"": [0,0,0,0,0,0,false,true,true,false], "\u00e9\n": )"
         R"([0,0,0,0,0,0,false,true,true,false]})",
         {{"", DEFAULT_WINDOW_STATE}, {"\xC3\xA9\n", DEFAULT_WINDOW_STATE}}},
        {"127 levels, the outer object the first",
         object_with(R"("deep": )" + nested(125) + ", " + RECORD_KEYS_IN_ORDER),
         {{"principale", RECORD}}},
    };
    for (const GoodFile& c : cases) {
        auto read = parse_window_state_file(c.text);
        // A refused text ends the test, because *read needs a value. A wrong record lets the other
        // rows run.
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().text;
        EXPECT_EQ(*read, c.expected) << c.name;
    }
}

TEST(WindowStateFileReader, ARepeatedLabelKeepsItsLastRecordButEveryRecordMustBeValid) {
    auto read = parse_window_state_file(R"({"a": [1, 1, 1, 1, 1, 1, false, true, true, false], )"
                                        R"("a": [2, 2, 2, 2, 2, 2, false, true, true, false]})");
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->at("a").width, 2u);
    // The second record would replace the empty array, but the file is refused all the same: being
    // overwritten does not excuse a bad record.
    EXPECT_FALSE(
        parse_window_state_file(R"({"a": [], "a": [2, 2, 2, 2, 2, 2, false, true, true, false]})"));
}

TEST(WindowStateFileReader, RefusesEverythingElse) {
    const std::string good = object_with(RECORD_KEYS_IN_ORDER);
    // The record with the value of `key` (one that a comma follows) replaced.
    const auto with_value = [](const std::string& key, const std::string& value) {
        std::string text = RECORD_KEYS_IN_ORDER;
        // Skips the key, its two quotes, the colon and the space. For `width`, found at 0, the
        // value starts at 0 + 5 + 4 = 9 and the comma is at 12, so the three digits of 800 are
        // replaced. The opening quote in the search keeps `x` from matching inside `prev_x`.
        const std::size_t at = text.find("\"" + key + "\": ") + key.size() + 4;
        text.replace(at, text.find(',', at) - at, value);
        return object_with(text);
    };
    // Number rows turn on how the number is written as well as on its value: 1280.0 and 1e3 are
    // whole but refused. 4294967296 is 2^32 and would become 0 if cut to 32 bits, and
    // 18446744073709551616 is 2^64, which would do the same in 64 bits. A missing key is an error
    // and is not filled with a default.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"only white space", "  \n"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"text after the object", good + " x"},
        {"a second value", "{} {}"},
        {"vertical tab around", "\v{}"},
        {"not an object", "[]"},
        {"a record that is a number", R"({"a": 1})"},
        {"a record that is null", R"({"a": null})"},
        {"missing prev_y", object_with(R"("width": 800, "height": 600, "x": -10, "y": 20,)"
                                       R"( "prev_x": 5, "maximized": true, "visible": false,)"
                                       R"( "decorated": false, "fullscreen": true)")},
        {"repeated key", object_with(RECORD_KEYS_IN_ORDER + R"(, "x": 3)")},
        {"width with a fraction", with_value("width", "1280.5")},
        {"width 1280.0", with_value("width", "1280.0")},
        {"width with an exponent", with_value("width", "1e3")},
        {"negative width", with_value("width", "-1")},
        {"width above 32 bits", with_value("width", "4294967296")},
        {"height far above", with_value("height", "18446744073709551616")},
        {"x above the signed range", with_value("x", "2147483648")},
        {"prev_y below the signed range", with_value("prev_y", "-2147483649")},
        {"x as text", with_value("x", "\"1\"")},
        {"x as null", with_value("x", "null")},
        {"maximized as a number", with_value("maximized", "1")},
        {"visible as text", with_value("visible", "\"true\"")},
        {"array of nine", R"({"a": [0, 0, 0, 0, 0, 0, false, true, true]})"},
        {"array of eleven", R"({"a": [0, 0, 0, 0, 0, 0, false, true, true, false, 0]})"},
        {"array with a wrong value", R"({"a": [0, 0, 0, 0, 0, 0, 0, true, true, false]})"},
        {"128 levels", object_with(R"("deep": )" + nested(126) + ", " + RECORD_KEYS_IN_ORDER)},
        {"bad JSON", R"({"a": [0, 0, 0, 0, 0, 0, false, true, true, false],})"},
        {"truncated", good.substr(0, good.size() - 1)},
    };
    // The unchanged text must be accepted, or the rows built from it could be refused for a reason
    // other than the one they name.
    ASSERT_TRUE(parse_window_state_file(good).has_value());
    for (const auto& [name, text] : cases)
        EXPECT_FALSE(parse_window_state_file(text).has_value()) << name << ": " << text;
}

TEST(WindowStateFileWriter, WritesTheFixedLayout) {
    // An empty map takes no line break between its braces.
    EXPECT_EQ(format_window_state_file({}), "{}");
    // Compares the whole text, so the two-space steps, the key order and the lack of a line break
    // at the end are all fixed.
    EXPECT_EQ(format_window_state_file({{"principale", RECORD}}),
              "{\n"
              "  \"principale\": {\n"
              "    \"width\": 800,\n"
              "    \"height\": 600,\n"
              "    \"x\": -10,\n"
              "    \"y\": 20,\n"
              "    \"prev_x\": 5,\n"
              "    \"prev_y\": 6,\n"
              "    \"maximized\": true,\n"
              "    \"visible\": false,\n"
              "    \"decorated\": false,\n"
              "    \"fullscreen\": true\n"
              "  }\n"
              "}");
    const std::string two = format_window_state_file(
        {{"a\"\\\x01", DEFAULT_WINDOW_STATE},
         {"b", {4294967295u, 0, -2147483648, 2147483647, 0, 0, false, true, true, false}}});
    EXPECT_NE(two.find("{\n  \"a\\\"\\\\\\u0001\": {\n    \"width\": 0,"), std::string::npos)
        << two;
    // Between records the closing brace takes a comma, and the largest width must be written as
    // unsigned, not as -1.
    EXPECT_NE(two.find("\n  },\n  \"b\": {\n    \"width\": 4294967295,\n    \"height\": 0,\n"
                       "    \"x\": -2147483648,\n    \"y\": 2147483647,"),
              std::string::npos)
        << two;
    EXPECT_EQ(two.back(), '}');
}

// The input mixes an array record with an object record that has a key to skip, so the written
// text differs from it. What must survive is the map, which is why the output is read again and
// the two maps are compared.
TEST(WindowStateFileWriter, WritesBackWhatItReadsInObjectFormWithoutOtherKeys) {
    const std::string read_text =
        R"({"b": [1, 2, 3, 4, 5, 6, true, true, true, false], "a": {"extra": [1], )" +
        RECORD_KEYS_IN_ORDER + "}}";
    auto read = parse_window_state_file(read_text);
    ASSERT_TRUE(read.has_value()) << read.error().text;
    const std::string written = format_window_state_file(*read);
    EXPECT_EQ(written.find("extra"), std::string::npos);
    // A bracket would betray either the array form or the skipped value `[1]`, as neither label
    // contains one.
    EXPECT_EQ(written.find('['), std::string::npos);
    auto again = parse_window_state_file(written);
    ASSERT_TRUE(again.has_value()) << again.error().text;
    EXPECT_EQ(*again, *read);
}

}  // namespace
}  // namespace tavrino::shell
