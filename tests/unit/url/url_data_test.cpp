// The URL parser against the public URL test data in tests/data/url: every
// case of each file, every failing case listed with its input and what differed.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "url/url.hpp"

namespace tavrino::url {
namespace {

std::string data_path(const std::string& name) {
    return std::string(TAVRINO_SOURCE_DIR) + "/tests/data/url/" + name;
}

// The cases of a data file: the top-level array. Lone surrogates in its strings
// read as U+FFFD, as a browser turns such a string into a USVString.
json::Array read_cases(const std::string& name) {
    std::ifstream in(data_path(name), std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << data_path(name);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = json::parse(text.str(), json::ReadOptions{.replace_lone_surrogates = true});
    EXPECT_TRUE(doc.has_value()) << name << ": " << (doc ? "" : doc.error().text);
    if (!doc || doc->if_array() == nullptr) return {};
    return std::move(*doc->if_array());
}

// The string member `key` of a case, or nullptr.
const std::string* string_member(const json::Value& c, std::string_view key) {
    const json::Object* object = c.if_object();
    const json::Value* member = object != nullptr ? object->find(key) : nullptr;
    return member != nullptr ? member->if_string() : nullptr;
}

bool is_case(const json::Value& c) {
    return string_member(c, "input") != nullptr;  // the others are comments
}

// The URL API's view of a component, as the data files write it.
std::string with_prefix(std::optional<std::string_view> part, char prefix) {
    if (!part || part->empty()) return "";
    return std::string(1, prefix) + std::string(*part);
}

std::string host_with_port(const Url& u) {
    std::string out(u.host().value_or(""));
    if (u.port()) {
        out.push_back(':');
        out.append(std::to_string(*u.port()));
    }
    return out;
}

// Compares one parsed URL with an expected case; appends the differences.
void compare(const Url& u, const json::Value& expected, std::string& diff) {
    const auto check = [&](const char* field, const std::string& actual) {
        const std::string* want = string_member(expected, field);
        if (want == nullptr) return;
        if (*want != actual) {
            diff +=
                std::string("\n    ") + field + ": got \"" + actual + "\", want \"" + *want + "\"";
        }
    };
    check("href", std::string(u.href()));
    check("protocol", std::string(u.scheme()) + ":");
    check("username", std::string(u.username()));
    check("password", std::string(u.password()));
    check("host", host_with_port(u));
    check("hostname", std::string(u.host().value_or("")));
    check("port", u.port() ? std::to_string(*u.port()) : "");
    check("pathname", std::string(u.pathname()));
    check("search", with_prefix(u.query(), '?'));
    check("hash", with_prefix(u.fragment(), '#'));
    check("origin", u.origin());
}

std::string describe(const json::Value& c) {
    std::string out = "input \"" + *string_member(c, "input") + "\"";
    const std::string* base = string_member(c, "base");
    if (base != nullptr) out += " base \"" + *base + "\"";
    return out;
}

// Runs every case of a file in the urltestdata format.
void run_url_file(const std::string& name) {
    const json::Array cases = read_cases(name);
    int total = 0;
    std::vector<std::string> failures;
    for (const json::Value& c : cases) {
        if (!is_case(c)) continue;
        ++total;
        const std::string input = *string_member(c, "input");
        const std::string* base_text = string_member(c, "base");
        const json::Value* failure = c.if_object()->find("failure");
        const bool should_fail =
            failure != nullptr && failure->if_bool() != nullptr && *failure->if_bool();

        std::optional<Url> base;
        if (base_text != nullptr) {
            auto parsed_base = parse_address(*base_text);
            if (!parsed_base) {
                // A base that does not parse makes the whole parse fail.
                if (should_fail) continue;
                failures.push_back(describe(c) + ": the base does not parse (" +
                                   parsed_base.error().text + ")");
                continue;
            }
            base = std::move(*parsed_base);
        }
        auto parsed = parse_address(input, base ? &*base : nullptr);
        if (should_fail) {
            if (parsed)
                failures.push_back(describe(c) + ": parsed as \"" + std::string(parsed->href()) +
                                   "\", want failure");
            continue;
        }
        if (!parsed) {
            failures.push_back(describe(c) + ": failed with " + parsed.error().text);
            continue;
        }
        std::string diff;
        compare(*parsed, c, diff);
        // The serialisation parses back to itself.
        auto again = parse_address(parsed->href());
        if (!again) {
            diff += "\n    href does not parse again: " + again.error().text;
        } else if (again->href() != parsed->href()) {
            diff += "\n    href parses again as \"" + std::string(again->href()) + "\"";
        }
        if (!diff.empty()) failures.push_back(describe(c) + diff);
    }
    std::string report;
    for (const std::string& f : failures) report += "\n  " + f;
    std::printf("[ data     ] %s: %d of %d cases pass\n", name.c_str(),
                total - static_cast<int>(failures.size()), total);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failing cases of " << name << ":"
                                  << report;
    EXPECT_GT(total, 0);
}

TEST(UrlData, Urltestdata) {
    run_url_file("urltestdata.json");
}
TEST(UrlData, ExtraUrltestdata) {
    run_url_file("ada-extra/ada_extra_urltestdata.json");
}
// Lone surrogates, which the JSON reader turns into U+FFFD as a browser does.
TEST(UrlData, JavascriptOnlyUrltestdata) {
    run_url_file("urltestdata-javascript-only.json");
}
TEST(UrlData, LongUrltestdata) {
    run_url_file("ada-extra/ada_long_urltestdata.json");
}

// Hosts of the domain-to-ASCII files go through the whole parser as
// "https://HOST/x"; a null output means the address must not parse.
void run_host_file(const std::string& name) {
    const json::Array cases = read_cases(name);
    int total = 0;
    std::vector<std::string> failures;
    for (const json::Value& c : cases) {
        if (!is_case(c)) continue;
        ++total;
        const std::string input = *string_member(c, "input");
        const std::string* output = string_member(c, "output");
        const std::string* comment = string_member(c, "comment");
        const std::string label =
            "input \"" + input + "\"" + (comment != nullptr ? " (" + *comment + ")" : "");
        if (input.empty()) {
            // "https:///x" would take "x" as the host, and the URL parser's
            // domain to ASCII refuses an empty result whatever UTS #46 says.
            if (domain_to_ascii(input))
                failures.push_back(label + ": the empty domain was accepted");
            continue;
        }
        auto parsed = parse_address("https://" + input + "/x");
        if (output == nullptr) {
            if (parsed)
                failures.push_back(label + ": parsed with host \"" + std::string(*parsed->host()) +
                                   "\", want failure");
            continue;
        }
        if (!parsed) {
            failures.push_back(label + ": failed with " + parsed.error().text + ", want \"" +
                               *output + "\"");
            continue;
        }
        if (parsed->host() != *output || parsed->pathname() != "/x" ||
            parsed->href() != "https://" + *output + "/x") {
            failures.push_back(label + ": host \"" + std::string(parsed->host().value_or("")) +
                               "\", want \"" + *output + "\"");
        }
    }
    std::string report;
    for (const std::string& f : failures) report += "\n  " + f;
    std::printf("[ data     ] %s: %d of %d cases pass\n", name.c_str(),
                total - static_cast<int>(failures.size()), total);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failing cases of " << name << ":"
                                  << report;
    EXPECT_GT(total, 0);
}

TEST(HostData, Toascii) {
    run_host_file("toascii.json");
}
TEST(HostData, IdnaTestV2) {
    run_host_file("IdnaTestV2.json");
}
TEST(HostData, IdnaTestV2Removed) {
    run_host_file("IdnaTestV2-removed.json");
}

}  // namespace
}  // namespace tavrino::url
