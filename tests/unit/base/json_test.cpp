/*
 * Checks a JSON reader and writer against each other and against fixed texts. Two tables drive
 * most of it: accepted inputs are read, compared with their compact form and then read back in
 * compact and pretty form, while refused inputs must fail with an error that points at the source
 * line that found the fault. The remaining tests cover what a table of texts can't show: the
 * nesting limit, the option for lone surrogates, exact numbers, object inserts, layout and values
 * built in code. Results are tested for success before they are used wherever a failure would
 * otherwise be dereferenced in the loops and tables.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "support/source_line.hpp"

namespace tavrino::json {
namespace {

// The views point at string literals, which live as long as the program. PrintTo makes the test
// output show the name and not the raw bytes of the input.
struct GoodCase {
    std::string_view name;
    std::string_view input;
    std::string_view compact;  // serialize() of what was read
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }
};

class JsonGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(JsonGood, ReadsAndWritesBack) {
    const GoodCase& c = GetParam();
    auto value = parse(c.input);
    // An assertion, not an expectation: the lines below dereference the value, so the test has to
    // stop here if the text was refused.
    ASSERT_TRUE(value.has_value()) << value.error().text;
    EXPECT_EQ(serialize(*value), c.compact);
    // What the writer makes reads back to the same value, in both forms.
    for (bool pretty : {false, true}) {
        // Comparing values and not texts lets one check serve both forms, which differ in white
        // space.
        auto again = parse(serialize(*value, pretty));
        ASSERT_TRUE(again.has_value()) << again.error().text;
        EXPECT_EQ(*again, *value);
    }
}

// Some inputs don't come back as written. "-0" is read as the integer 0; 18446744073709551616 is
// one past the largest uint64, so it becomes a double and gains ".0"; an escaped slash returns
// bare, and hex digits in escapes return in lower case. Member order and repeated names are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonGood,
    ::testing::Values(GoodCase{"null", "null", "null"}, GoodCase{"true", " true ", "true"},
                      GoodCase{"false", "\t\r\nfalse\n", "false"}, GoodCase{"zero", "0", "0"},
                      GoodCase{"negative_zero", "-0", "0"}, GoodCase{"integer", "-1280", "-1280"},
                      GoodCase{"int64_min", "-9223372036854775808", "-9223372036854775808"},
                      GoodCase{"uint64_max", "18446744073709551615", "18446744073709551615"},
                      GoodCase{"beyond_uint64", "18446744073709551616", "18446744073709551616.0"},
                      GoodCase{"fraction", "1280.5", "1280.5"},
                      GoodCase{"double_one", "1.0", "1.0"}, GoodCase{"exponent", "2E-3", "0.002"},
                      GoodCase{"exponent_plus", "1e+2", "100.0"},
                      GoodCase{"empty_string", R"("")", R"("")"},
                      GoodCase{"escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
                      GoodCase{"control_escape", R"("\u0001\u001F")", R"("\u0001\u001f")"},
                      GoodCase{"nul_escape", R"("a\u0000b")", R"("a\u0000b")"},
                      GoodCase{"bmp_escape", R"("\u00e9\u20AC")", "\"\xC3\xA9\xE2\x82\xAC\""},
                      GoodCase{"surrogate_pair", R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
                      GoodCase{"raw_utf8", "\"\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF\"",
                               "\"\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF\""},
                      GoodCase{"empty_containers", "[ { } , [ ] ]", "[{},[]]"},
                      GoodCase{"object_order_kept", R"({"b":1,"a":[true,null],"c":{"x":"y"}})",
                               R"({"b":1,"a":[true,null],"c":{"x":"y"}})"},
                      GoodCase{"repeated_name_kept", R"({"a":1,"a":2})", R"({"a":1,"a":2})"}),
    [](const ::testing::TestParamInfo<GoodCase>& param_info) {
        // The name becomes part of the test's name, so within a table it must be unique and made
        // of letters, digits and underscores.
        return std::string(param_info.param.name);
    });

struct BadCase {
    std::string_view name;
    std::string_view input;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class JsonBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(JsonBad, IsRefused) {
    auto value = parse(GetParam().input);
    // The message after << is evaluated only if the expectation fails, and then there is a value
    // to print.
    EXPECT_FALSE(value.has_value()) << serialize(*value);
}

// "JSON: <what> at byte <n>": the error points at the reader's line that
// found <what>, not at the helper that words every error.
TEST_P(JsonBad, TheErrorPointsAtTheLineThatFoundTheFault) {
    auto value = parse(GetParam().input);
    ASSERT_FALSE(value.has_value());
    const std::string& text = value.error().text;
    // Searched from the end, so that the same words inside <what> would not cut it short.
    const std::size_t at = text.rfind(" at byte ");
    ASSERT_TRUE(text.starts_with("JSON: ") && at != std::string::npos) << text;
    std::string quoted;  // <what> as a C++ string literal writes it
    // 6 is the length of "JSON: ". Backslashes are doubled because the source line holds the text
    // in its escaped form.
    for (const char c : text.substr(6, at - 6)) {
        if (c == '\\') quoted += '\\';
        quoted += c;
    }
    const std::string line = testing::source_line(value.error().where);
    // The search covers a single source line, so the reader has to keep error(" and its whole
    // literal together on one line. Splitting such a call would fail this test although the reader
    // still works.
    EXPECT_NE(line.find("error(\"" + quoted + "\")"), std::string::npos)
        << text << " recorded at " << value.error().where.file_name() << ":"
        << value.error().where.line() << ": " << line;
}

// Both tests above run on each entry. The zero-byte case gives its length of 3, since a view made
// from the bare literal would end before the zero. The UTF-8 cases sit just outside the rules: C0
// AF is an overlong slash, ED A0 80 encodes the surrogate U+D800, and F4 90 80 80 is U+110000, one
// past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonBad,
    ::testing::Values(
        BadCase{"empty", ""}, BadCase{"only_space", "  \n"}, BadCase{"trailing_text", "{} x"},
        BadCase{"two_values", "1 2"}, BadCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
        BadCase{"nul_after_value", std::string_view("{}\0", 3)}, BadCase{"vertical_tab", "\v1"},
        BadCase{"truncated_literal", "tru"}, BadCase{"capital_literal", "True"},
        BadCase{"leading_zero", "01"}, BadCase{"leading_plus", "+1"}, BadCase{"bare_minus", "-"},
        BadCase{"dot_first", ".5"}, BadCase{"dot_last", "1."}, BadCase{"empty_exponent", "1e"},
        BadCase{"signed_empty_exponent", "1e+"}, BadCase{"hex_number", "0x10"},
        BadCase{"nan", "NaN"}, BadCase{"infinity", "-Infinity"},
        BadCase{"overflowing_double", "1e400"}, BadCase{"unterminated_string", R"("abc)"},
        BadCase{"raw_newline", "\"a\nb\""}, BadCase{"raw_tab", "\"a\tb\""},
        BadCase{"unknown_escape", R"("\x41")"}, BadCase{"short_u_escape", R"("\u12")"},
        BadCase{"bad_hex", R"("\u12G4")"}, BadCase{"lone_high_surrogate", R"("\uD83D")"},
        BadCase{"high_then_text", R"("\uD83Dx")"}, BadCase{"high_then_high", R"("\uD83D\uD83D")"},
        BadCase{"lone_low_surrogate", R"("\uDE00")"}, BadCase{"overlong_slash", "\"\xC0\xAF\""},
        BadCase{"overlong_three", "\"\xE0\x80\xAF\""},
        BadCase{"encoded_surrogate", "\"\xED\xA0\x80\""},
        BadCase{"above_max_code_point", "\"\xF4\x90\x80\x80\""},
        BadCase{"stray_continuation", "\"\x80\""}, BadCase{"truncated_sequence", "\"\xE2\x82\""},
        BadCase{"invalid_byte", "\"\xFF\""}, BadCase{"trailing_comma_array", "[1,]"},
        BadCase{"trailing_comma_object", R"({"a":1,})"}, BadCase{"missing_colon", R"({"a" 1})"},
        BadCase{"unquoted_name", "{a:1}"}, BadCase{"single_quotes", "['a']"},
        BadCase{"unclosed_array", "[1"}, BadCase{"unclosed_object", R"({"a":1)"},
        BadCase{"comment", "[1 /* c */]"}, BadCase{"mismatched", "[}"}),
    [](const ::testing::TestParamInfo<BadCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(Json, NestingLimitCountsTheOutermostLevel) {
    // Three levels give "[[[]]]".
    const auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    EXPECT_TRUE(parse(nested(DEFAULT_MAX_DEPTH)).has_value());
    EXPECT_FALSE(parse(nested(DEFAULT_MAX_DEPTH + 1)).has_value());
    std::string objects;
    // The <= makes one object more than the limit, and the closing braces match that number. The
    // text is well formed, so depth is the reason left to refuse it.
    for (std::size_t i = 0; i <= DEFAULT_MAX_DEPTH; ++i) objects += R"({"a":)";
    objects += "1" + std::string(DEFAULT_MAX_DEPTH + 1, '}');
    EXPECT_FALSE(parse(objects).has_value());
    // The outermost array counts as level 1, so "[[1]]" needs a limit of 2; the number inside adds
    // no level.
    EXPECT_TRUE(parse("[[1]]", 2).has_value());
    EXPECT_FALSE(parse("[[1]]", 1).has_value());
    // Far beyond the limit the reader stops early instead of recursing.
    EXPECT_FALSE(parse(nested(1'000'000)).has_value());
}

// With the option a surrogate escape without its pair reads as U+FFFD and the
// text after it is read as usual; a proper pair still combines.
TEST(Json, LoneSurrogatesCanReadAsReplacement) {
    const ReadOptions replace{.replace_lone_surrogates = true};
    // In the case with two high surrogates before a low one, the first is replaced and the second
    // still pairs up. The reader must therefore not discard the escape it looked at while seeking
    // a partner.
    const struct {
        std::string_view input;
        std::string_view text;
    } cases[] = {
        {R"("\uD83D")", "\xEF\xBF\xBD"},
        {R"("\uDE00x")", "\xEF\xBF\xBDx"},
        {R"("a\uD83Dx")", "a\xEF\xBF\xBDx"},
        {R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\uD83D\n")", "\xEF\xBF\xBD\n"},
        {R"("\uDE00\uD83D")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        auto value = parse(c.input, replace);
        ASSERT_TRUE(value.has_value()) << c.input << ": " << value.error().text;
        // if_string() gives a null pointer for a value of another kind, so this has to hold before
        // the next line reads through it.
        ASSERT_NE(value->if_string(), nullptr) << c.input;
        EXPECT_EQ(*value->if_string(), c.text) << c.input;
    }
    // The option changes nothing else: a broken escape still fails.
    EXPECT_FALSE(parse(R"("\uD83D\u12G4")", replace).has_value());
    EXPECT_FALSE(parse(R"("\x")", replace).has_value());
    // The depth limit sits in the same options, and setting it alone works as the plain number
    // does.
    EXPECT_FALSE(parse("[[1]]", ReadOptions{.max_depth = 1}).has_value());
}

TEST(Json, IntegersAreKeptExactly) {
    EXPECT_EQ(parse("9223372036854775807")->as_int64(), std::numeric_limits<std::int64_t>::max());
    // One above the largest int64, so the kind changes to uint64 and no digit is lost to a double.
    EXPECT_EQ(parse("9223372036854775808")->kind(), Kind::uint64);
    EXPECT_EQ(parse("9223372036854775808")->as_uint64(), 9223372036854775808u);
    // A number that doesn't fit the requested type gives no value; it is neither wrapped nor
    // rounded.
    EXPECT_EQ(parse("-1")->as_uint64(), std::nullopt);
    EXPECT_EQ(parse("1.5")->as_int64(), std::nullopt);
    EXPECT_EQ(parse("-1")->as_double(), -1.0);
    // A small unsigned value is the same integer as the one read from text.
    EXPECT_EQ(Value(std::uint64_t{7}), *parse("7"));
    // An integer and a double stay different even when they are numerically equal, which matches
    // their texts "7" and "7.0".
    EXPECT_NE(Value(7.0), Value(7));
}

TEST(Json, ObjectInsertGivesBackTheEarlierValue) {
    Object object;
    EXPECT_EQ(object.insert("url", "mailto:*"), std::nullopt);
    EXPECT_EQ(object.insert("other", 1), std::nullopt);
    // Inserting under an existing name replaces the value in place: the size stays 2 and "url" is
    // still the first member.
    EXPECT_EQ(object.insert("url", "tel:*"), Value("mailto:*"));
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.begin()->key, "url");
    EXPECT_EQ(*object.find("url"), Value("tel:*"));
    EXPECT_EQ(object.find("missing"), nullptr);

    // A name repeated in read text: lookups and inserts use the last one.
    auto read = parse(R"({"a":1,"a":2})");
    ASSERT_TRUE(read.has_value());
    Object& repeated = *read->if_object();
    EXPECT_EQ(*repeated.find("a"), Value(2));
    // The last "a" is the one replaced. The first stays in the object and is written out again, as
    // the text below shows.
    EXPECT_EQ(repeated.insert("a", 3), Value(2));
    EXPECT_EQ(serialize(*read), R"({"a":1,"a":3})");
}

TEST(Json, PrettyLayout) {
    Object record;
    record.insert("width", 800);
    record.insert("maximized", false);
    Object file;
    file.insert("main", std::move(record));
    file.insert("list", Array{1, "two"});
    file.insert("empty", Object{});
    // Two spaces for each level, one space after the colon, an empty container kept on one line,
    // and no line break at the end.
    EXPECT_EQ(serialize(file, true),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 800,\n"
              "    \"maximized\": false\n"
              "  },\n"
              "  \"list\": [\n"
              "    1,\n"
              "    \"two\"\n"
              "  ],\n"
              "  \"empty\": {}\n"
              "}");
}

TEST(Json, DoublesAreWrittenShortestAndReadBackExactly) {
    struct Case {
        double number;
        std::string_view text;
    };
    // The shorter of the plain and the exponent form is expected: "1e-04" has five characters
    // against six for 0.0001, while 0.001 ties with 1e-03 and stays plain. The 21 digits of
    // 123456789012345683968 beat the 22 characters of 1.2345678901234568e+20. A double written
    // plainly keeps ".0", and -0.0 keeps its sign, unlike the integer "-0".
    const Case cases[] = {
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.30000000000000004, "0.30000000000000004"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},  // the exponent form when it is shorter
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {123456789012345683968.0, "123456789012345683968.0"},  // every digit
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        // 2^-1017: the nearest 16-digit decimal lies below the number and out
        // of its reach; the one above reads back.
        {0x1p-1017, "7.120236347223045e-307"},
    };
    for (const Case& c : cases) {
        const std::string text = serialize(Value(c.number));
        EXPECT_EQ(text, c.text);
        const auto back = parse(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Compared for exact equality, since the text must lead back to the very same double. As
        // -0.0 equals 0.0 here, its sign is covered by the text check above.
        EXPECT_EQ(back->as_double(), c.number) << text;
    }
}

TEST(Json, WriterAlwaysProducesReadableText) {
    // Strings the program made itself may hold bytes that are not UTF-8, and
    // doubles may be non-finite: the writer still gives valid JSON.
    const Value odd(Array{std::string("a\xFF"
                                      "b\xC3"),
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), std::string("\x7F\x1B")});
    const std::string text = serialize(odd);
    // Each bad byte becomes U+FFFD, and infinity and NaN become null because JSON has no form for
    // them. 0x7F may stand unescaped, while 0x1B is a control character and needs its escape. The
    // literals are split before "b", which would otherwise be taken as another hex digit.
    EXPECT_EQ(text,
              "[\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\",null,null,\"\x7F\\u001b\"]");
    EXPECT_TRUE(parse(text).has_value());
}

}  // namespace
}  // namespace tavrino::json
