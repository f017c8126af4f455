// The one-pass parse of common absolute addresses against the full state
// machine: whatever it takes, it must give exactly what the state machine gives.

#include "url/common_absolute.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace tavrino::url {
namespace {

// Every component, so that each offset is compared.
std::string describe(const Url& u) {
    const auto optional = [](std::optional<std::string_view> v) {
        return v ? "\"" + std::string(*v) + "\"" : std::string("null");
    };
    return "href \"" + std::string(u.href()) + "\" scheme \"" + std::string(u.scheme()) +
           "\" user \"" + std::string(u.username()) + "\" password \"" + std::string(u.password()) +
           "\" host " + optional(u.host()) + " kind " +
           std::to_string(static_cast<int>(u.host_kind())) + " port " +
           (u.port() ? std::to_string(*u.port()) : "null") + " path \"" +
           std::string(u.pathname()) + "\" query " + optional(u.query()) + " fragment " +
           optional(u.fragment()) + " special " + std::to_string(u.is_special()) + " opaque " +
           std::to_string(u.has_opaque_path());
}

// Whether the one pass took `input`; when it did, it must agree with the full
// parser (which must have succeeded).
bool check_against_full(std::string_view input) {
    Url fast;
    if (!parse_common_absolute(input, fast)) return false;
    auto full = parse_address_full(input);
    EXPECT_TRUE(full.has_value()) << "one pass took \"" << input << "\", the full parser fails";
    if (full) {
        EXPECT_EQ(describe(fast), describe(*full)) << "input \"" << input << "\"";
    }
    return true;
}

TEST(CommonAbsolute, TakesPlainAddressesAndMatchesTheFullParser) {
    const char* taken[] = {
        "https://example.org/",
        "HTTPS://Example.ORG",
        "http://example.org?q",
        "http://example.org#f",
        "http://a.b-c_d.example:8080/p/a/t/h.html?x=1&y=%zz#frag ment",
        "http://example.org:80/",     // default port dropped
        "https://example.org:0443/",  // leading zero read as a number
        "wss://example.org:/",        // empty port
        "ws://host/a b\"<>`{}^|/%2F/%/",
        "ftp://host/\xC3\xA9?\xC3\xA9'\"#\xC3\xA9`",
        "http://host/.x/..x/x./%2ex/...",  // look like dot segments, are not
        "http://host//double//slashes",
        "http://host/path?a\\b#c\\d",
        "http://example.org\\path\\to/file",  // backslashes separate special paths
        "http://h\\%2ex\\.x",                 // dots inside segments
        "https://a.example.org/aaaaaaaa/bbbbbbbbbbbbbbbbbb/c?dddddddddddddddd#eeeeeeeeeeeeeeeeeee",
        "https://a.example.org/"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",  // escapes that outgrow the first
                                                             // buffer
        "http://localhost./",
        "http://a1.b2.c3/",
        "https://\"www.example.org/0",  // a domain may hold most ASCII punctuation
        "http://a!$&'()*+,;=_`{}~b.Example/",
        "http://x.com./",
        "http://xn--a/",  // an ASCII name is taken as written
        "http://h/?query#frag#more?",
    };
    for (const char* input : taken) EXPECT_TRUE(check_against_full(input)) << input;
}

// What the one pass leaves to the full parser; the full parser's answer for
// each (a success or a failure) is checked by the URL Standard's data.
TEST(CommonAbsolute, LeavesTheRestToTheFullParser) {
    const char* left[] = {
        "",
        " http://example.org/",
        "http://example.org/ ",
        "http://exa\tmple.org/",
        "http://example.org/a\nb",
        "http:example.org",
        "http:/example.org",
        "http:///example.org",
        "http:\\\\example.org",
        "http://user:pass@example.org/",
        "http://@example.org/",
        "http://example.org:8080@evil/",
        "http://192.168.0.1/",
        "http://example.0x10/",
        "http://example.1./",
        "http://[::1]/",
        "http://ex%41mple.org/",
        "http://b\xC3\xBC"
        "cher.de/",
        "http://exa mple.org/",
        "http://exa^mple.org/",
        "http://exa|mple.org/",
        "http://exa\x7Fmple.org/",
        "http://example.org:65536/",
        "http://example.org:8x/",
        "http://example.org/./a",
        "http://example.org/a/..",
        "http://example.org/%2e%2E/a",
        "http://example.org\\..\\a",
        "http://example.org/a/%2E",
        "http://example.org/a/.%2e?q",
        "http://?q",
        "file:///tmp/x",
        "mailto:someone@example.org",
        "blob:https://example.org/id",
        "git+ssh://host/repo",
        "1http://example.org/",
    };
    for (const char* input : left) {
        Url url;
        EXPECT_FALSE(parse_common_absolute(input, url)) << input;
    }
}

std::string read_data(const std::string& name) {
    const std::string path = std::string(TAVRINO_SOURCE_DIR) + "/tests/data/url/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The inputs of the URL Standard's cases and a list of real addresses.
TEST(CommonAbsolute, AgreesWithTheFullParserOnTheDataFiles) {
    std::vector<std::string> inputs;
    auto doc = json::parse(read_data("urltestdata.json"),
                           json::ReadOptions{.replace_lone_surrogates = true});
    ASSERT_TRUE(doc.has_value());
    for (const json::Value& c : *doc->if_array()) {
        const json::Object* object = c.if_object();
        const json::Value* input = object != nullptr ? object->find("input") : nullptr;
        if (input != nullptr && input->if_string() != nullptr)
            inputs.push_back(*input->if_string());
    }
    std::string list = read_data("bench/kasztp.txt");
    if (list.starts_with("\xEF\xBB\xBF")) list.erase(0, 3);
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) inputs.push_back(line);
    }
    std::size_t taken = 0;
    for (const std::string& input : inputs) taken += check_against_full(input) ? 1 : 0;
    std::printf("[ data     ] one pass took %zu of %zu inputs\n", taken, inputs.size());
    EXPECT_GT(taken, 0U);
}

}  // namespace
}  // namespace tavrino::url
