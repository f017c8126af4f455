/*
 * Parses version texts into their three numbers and their pre-release and build identifiers, and
 * checks which texts are refused. Accepted texts are compared field by field with a written-out
 * value; refused ones need only yield no value.
 */
#include "context/release_version.hpp"

#include <gtest/gtest.h>

namespace tavrino::context {
namespace {

TEST(ReleaseVersion, ParsesTheProductVersion) {
    auto v = parse_release_version("1.0.0");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (ReleaseVersion{1, 0, 0, {}, {}}));
}

TEST(ReleaseVersion, AcceptsPreReleaseAndBuildIdentifiers) {
    struct Case {
        const char* text;
        ReleaseVersion want;
    };
    // Identifiers are split at dots and stay text, so "001" keeps its zeros after a plus sign. The
    // last row is the largest 64-bit unsigned number.
    const Case cases[] = {
        {"1.2.3-rc.1", {1, 2, 3, {"rc", "1"}, {}}},
        {"1.2.3+build.5", {1, 2, 3, {}, {"build", "5"}}},
        {"1.2.3+001", {1, 2, 3, {}, {"001"}}},
        {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
        {"1.0.0-x-y--z.0a+exp.sha.5114f85", {1, 0, 0, {"x-y--z", "0a"}, {"exp", "sha", "5114f85"}}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
    };
    for (const Case& c : cases) {
        auto v = parse_release_version(c.text);
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().text;
        EXPECT_EQ(*v, c.want) << c.text;
    }
}

// Near misses of the accepted forms: "1.0.0-01" fails although "+001" passes, and
// 18446744073709551616 is one too large for 64 bits.
TEST(ReleaseVersion, RefusesMalformedTexts) {
    for (const char* text :
         {"",           "1.0",       "1",        "1.0.0.0",     "01.0.0",
          "1.00.0",     "1.0.01",    "1.0.0-",   "1.0.0+",      "v1.0.0",
          "1.0.0 ",     " 1.0.0",    "1.0.0-01", "1.0.0-rc..1", "1.0.0-rc.",
          "1.0.0+b..1", "1.0.0-r_c", "1..0",     "1.0.0-rc+",   "18446744073709551616.0.0",
          "1.0.x",      "-1.0.0"}) {
        EXPECT_FALSE(parse_release_version(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tavrino::context
