// The opener's page commands, called directly with scopes of their own, and
// reached through the page channel, where the access rules decide first. A
// recording system stands in for the platform, so a test never starts a
// program; it records what would have been started.

#include "shell/extensions/opener_commands.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shell/extensions/opener.hpp"
#include "shell/extensions/opener_scope.hpp"
#include "shell/page_channel/access_decision.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {
namespace {

namespace fs = std::filesystem;
using page_channel::Answer;

// What the platform was asked to do, one line per request.
struct SystemLog {
    std::vector<std::string> calls;
    bool fail = false;

    OpenerSystem system() {
        return {.open = [this](std::string target) -> Result<> {
                    calls.push_back("open " + target);
                    return answer();
                },
                .open_with = [this](std::string program, std::string target) -> Result<> {
                    calls.push_back("open " + target + " with " + program);
                    return answer();
                },
                .reveal = [this](std::vector<std::string> paths) -> Result<> {
                    std::string line = "reveal";
                    for (const std::string& path : paths) line += " " + path;
                    calls.push_back(line);
                    return answer();
                }};
    }
    OpenerState state(std::optional<bool> literal_dot = std::nullopt) {
        const OpenerSystem s = system();
        return {.require_literal_leading_dot = literal_dot,
                .open_with_system = s.open,
                .open_with_program = s.open_with,
                .reveal_in_file_manager = s.reveal};
    }
    Result<> answer() const {
        if (fail) return tavrino::fail("the system said no");
        return {};
    }
};

json::Value parsed(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : json::Value();
}

context::ScopeEntries scope_of(const std::string& allow, const std::string& deny = "[]") {
    context::ScopeEntries scope;
    scope.allow = *parsed(allow).if_array();
    scope.deny = *parsed(deny).if_array();
    return scope;
}

// The answer the handler gives; nothing when it does not take the command.
std::optional<Answer> call(const OpenerState& opener, const context::ScopeEntries& scope,
                           std::string command, page_channel::Payload payload) {
    std::optional<Answer> answer;
    page_channel::PageInvocation invocation{
        .source = {"principale", "principale"},
        .command = {.command_text = std::move(command), .payload = std::move(payload)},
        .grants = {},
        .responder = page_channel::Responder([&](Answer a) { answer = std::move(a); })};
    if (!answer_opener_command(opener, scope, invocation)) return std::nullopt;
    EXPECT_TRUE(answer.has_value());
    return answer;
}

const Answer DONE = Answer::success(json::Value());
Answer refused(std::string text) {
    return Answer::error(std::move(text));
}

struct Case {
    const char* name;
    std::string arguments;  // JSON
    std::string allow, deny;
    Answer expected;
    std::vector<std::string> calls;  // what reached the system
};

void run_cases(const std::string& command, const std::vector<Case>& cases,
               std::optional<bool> literal_dot = std::nullopt) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemLog log;
        const OpenerState opener = log.state(literal_dot);
        EXPECT_EQ(call(opener, scope_of(c.allow, c.deny), command, parsed(c.arguments)),
                  c.expected);
        EXPECT_EQ(log.calls, c.calls);
    }
}

const std::string DEFAULT_URLS =
    R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])";

TEST(OpenerCommands, OpenUrl) {
    const std::string firefox = R"([{"url":"https://*","with":"firefox"}])";
    run_cases(
        "open_url",
        {
            {"allowed",
             R"({"url":"https://example.com/a?b#c"})",
             DEFAULT_URLS,
             "[]",
             DONE,
             {"open https://example.com/a?b#c"}},
            {"allowed_as_parsed",
             R"({"url":"HTTPS://Example.COM"})",
             DEFAULT_URLS,
             "[]",
             DONE,
             {"open https://example.com/"}},
            {"mail",
             R"({"url":"mailto:a@b.example"})",
             DEFAULT_URLS,
             "[]",
             DONE,
             {"open mailto:a@b.example"}},
            {"refused_by_deny",
             R"({"url":"https://bad.example/x"})",
             DEFAULT_URLS,
             R"([{"url":"https://bad.example/*"}])",
             refused("Not allowed to open url https://bad.example/x"),
             {}},
            {"refused_by_deny_when_the_address_holds_a_star",
             R"({"url":"https://bad.example/*x"})",
             DEFAULT_URLS,
             R"([{"url":"https://bad.example/*"}])",
             refused("Not allowed to open url https://bad.example/*x"),
             {}},
            {"refused_by_no_allow_file",
             R"({"url":"file:///etc/passwd"})",
             DEFAULT_URLS,
             "[]",
             refused("Not allowed to open url file:///etc/passwd"),
             {}},
            {"refused_by_no_allow_script",
             R"j({"url":"javascript:alert(1)"})j",
             DEFAULT_URLS,
             "[]",
             refused("Not allowed to open url javascript:alert(1)"),
             {}},
            {"refused_by_no_allow_custom",
             R"({"url":"ms-settings:display"})",
             DEFAULT_URLS,
             "[]",
             refused("Not allowed to open url ms-settings:display"),
             {}},
            {"refused_without_scope",
             R"({"url":"https://example.com/"})",
             "[]",
             "[]",
             refused("Not allowed to open url https://example.com/"),
             {}},
            {"path_entries_cover_no_address",
             R"({"url":"https://example.com/"})",
             R"([{"path":"**"}])",
             "[]",
             refused("Not allowed to open url https://example.com/"),
             {}},
            {"with_allowed",
             R"({"url":"https://example.com/","with":"firefox"})",
             firefox,
             "[]",
             DONE,
             {"open https://example.com/ with firefox"}},
            {"with_from_a_list",
             R"({"url":"https://example.com/","with":"chromium"})",
             R"([{"url":"https://*","with":["firefox","chromium"]}])",
             "[]",
             DONE,
             {"open https://example.com/ with chromium"}},
            {"with_not_allowed",
             R"({"url":"https://example.com/","with":"/bin/sh"})",
             firefox,
             "[]",
             refused("Not allowed to open url https://example.com/ with /bin/sh"),
             {}},
            {"with_not_allowed_by_default_urls",
             R"({"url":"https://example.com/","with":"firefox"})",
             DEFAULT_URLS,
             "[]",
             refused("Not allowed to open url https://example.com/ with firefox"),
             {}},
            {"with_in_app_browser",
             R"({"url":"https://example.com/","with":"inAppBrowser"})",
             DEFAULT_URLS,
             "[]",
             DONE,
             {"open https://example.com/"}},
            {"with_null",
             R"({"url":"https://example.com/","with":null})",
             DEFAULT_URLS,
             "[]",
             DONE,
             {"open https://example.com/"}},
            {"missing_url", R"({})", DEFAULT_URLS, "[]", refused("missing field `url`"), {}},
            {"null_url", R"({"url":null})", DEFAULT_URLS, "[]", refused("missing field `url`"), {}},
            {"wrong_type_url",
             R"({"url":["https://example.com/"]})",
             DEFAULT_URLS,
             "[]",
             refused("invalid type for `url`: expected a string"),
             {}},
            {"wrong_type_with",
             R"({"url":"https://example.com/","with":true})",
             DEFAULT_URLS,
             "[]",
             refused("invalid type for `with`: expected a string"),
             {}},
            {"not_an_address",
             R"({"url":"example.com"})",
             DEFAULT_URLS,
             "[]",
             refused("invalid url `example.com`: missing-scheme-non-relative-URL"),
             {}},
            {"not_an_object",
             R"(["https://example.com/"])",
             DEFAULT_URLS,
             "[]",
             refused("invalid arguments for `open_url`: expected an object"),
             {}},
        });
}

TEST(OpenerCommands, ASystemFailureIsTheAnswerAndBytesAreNoArguments) {
    SystemLog log;
    log.fail = true;
    const OpenerState opener = log.state();
    EXPECT_EQ(call(opener, scope_of(DEFAULT_URLS), "open_url",
                   parsed(R"({"url":"https://example.com/"})")),
              refused("the system said no"));
    EXPECT_EQ(call(opener, scope_of(DEFAULT_URLS), "open_url", page_channel::Bytes{'{', '}'}),
              refused("invalid arguments for `open_url`: expected an object"));
    EXPECT_EQ(log.calls, std::vector<std::string>{"open https://example.com/"});
    // Other names are not the opener's.
    EXPECT_EQ(call(opener, scope_of(DEFAULT_URLS), "open", parsed("{}")), std::nullopt);
    EXPECT_EQ(call(opener, scope_of(DEFAULT_URLS), "", parsed("{}")), std::nullopt);
}

// A folder of files for the path commands.
class OpenerPaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        const fs::path made =
            fs::temp_directory_path() / ("tavrino-opener-paths-" + std::to_string(rd()));
        fs::create_directories(made / "docs");
        fs::create_directories(made / "secret");
        root_ = fs::weakly_canonical(made);
        std::ofstream(root_ / "docs" / "a.txt") << "a";
        std::ofstream(root_ / "docs" / ".hidden") << "h";
        std::ofstream(root_ / "secret" / "b.txt") << "b";
        std::error_code error;
        fs::create_directory_symlink(root_ / "secret", root_ / "docs" / "link", error);
        if (!error) fs::create_directory_symlink("loop", root_ / "docs" / "loop", error);
        links_ = !error;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A path below the root, as text (native separators).
    std::string at(std::string_view below) const {
        const std::u8string text = (root_ / fs::path(below)).lexically_normal().u8string();
        return {text.begin(), text.end()};
    }
    // A pattern below the root, in the generic form.
    std::string pattern(std::string_view below) const {
        const std::u8string text = root_.generic_u8string();
        return std::string(text.begin(), text.end()) + "/" + std::string(below);
    }
    // JSON text of a string.
    static std::string quoted(const std::string& text) {
        return json::serialize(json::Value(text));
    }
    std::string path_args(std::string_view below, const char* extra = "") const {
        return "{\"path\":" + quoted(at(below)) + extra + "}";
    }
    std::string raw_path_args(const std::string& path) const {
        return "{\"path\":" + quoted(path) + "}";
    }
    std::string entries(std::initializer_list<std::string_view> below,
                        const char* extra = "") const {
        std::string list = "[";
        for (const std::string_view one : below) {
            if (list.size() > 1) list += ",";
            list += "{\"path\":" + quoted(pattern(one)) + extra + "}";
        }
        return list + "]";
    }

    fs::path root_;
    bool links_ = false;
};

TEST_F(OpenerPaths, OpenPath) {
    const std::string docs = entries({"docs/**"});
    const std::string opened_a = "open " + at("docs/a.txt");
    std::vector<Case> cases = {
        {"allowed", path_args("docs/a.txt"), docs, "[]", DONE, {opened_a}},
        {"allowed_folder",
         path_args("docs"),
         entries({"docs"}),
         "[]",
         DONE,
         {"open " + at("docs")}},
        {"dot_segments_resolved",
         raw_path_args(at("docs") + "/./x/../a.txt"),
         docs,
         "[]",
         DONE,
         {opened_a}},
        {"refused_by_deny",
         path_args("secret/b.txt"),
         entries({"**"}),
         entries({"secret/**"}),
         refused("Not allowed to open path " + at("secret/b.txt")),
         {}},
        {"refused_by_no_allow",
         path_args("secret/b.txt"),
         docs,
         "[]",
         refused("Not allowed to open path " + at("secret/b.txt")),
         {}},
        {"refused_without_scope",
         path_args("docs/a.txt"),
         "[]",
         "[]",
         refused("Not allowed to open path " + at("docs/a.txt")),
         {}},
        {"dot_dot_cannot_leave_the_pattern",
         raw_path_args(at("docs") + "/../secret/b.txt"),
         docs,
         "[]",
         refused("Not allowed to open path " + at("docs") + "/../secret/b.txt"),
         {}},
        {"url_entries_cover_no_path",
         path_args("docs/a.txt"),
         R"([{"url":"*"}])",
         "[]",
         refused("Not allowed to open path " + at("docs/a.txt")),
         {}},
        {"hidden_needs_a_literal_dot",
         path_args("docs/.hidden"),
         entries({"docs/*"}),
         "[]",
         refused("Not allowed to open path " + at("docs/.hidden")),
         {}},
        {"hidden_by_its_dot",
         path_args("docs/.hidden"),
         entries({"docs/.*"}),
         "[]",
         DONE,
         {"open " + at("docs/.hidden")}},
        {"hidden_refused_by_a_deny_that_has_no_dot",
         path_args("docs/.hidden"),
         entries({"docs/.*"}),
         entries({"docs/**"}),
         refused("Not allowed to open path " + at("docs/.hidden")),
         {}},
        {"missing_path", path_args("docs/none.txt"), docs, "[]", refused("path doesn't exist"), {}},
        {"missing_path_outside_the_scope",
         path_args("secret/none.txt"),
         docs,
         "[]",
         refused("Not allowed to open path " + at("secret/none.txt")),
         {}},
        {"empty_path", R"({"path":""})", entries({"**"}), "[]", refused("path doesn't exist"), {}},
        {"missing_argument", R"({"url":"x"})", docs, "[]", refused("missing field `path`"), {}},
        {"wrong_type",
         R"({"path":7})",
         docs,
         "[]",
         refused("invalid type for `path`: expected a string"),
         {}},
        {"with_allowed",
         path_args("docs/a.txt", R"(,"with":"gedit")"),
         entries({"docs/*.txt"}, R"(,"with":"gedit")"),
         "[]",
         DONE,
         {"open " + at("docs/a.txt") + " with gedit"}},
        {"with_not_allowed",
         path_args("docs/a.txt", R"(,"with":"gedit")"),
         docs,
         "[]",
         refused("Not allowed to open path " + at("docs/a.txt") + " with gedit"),
         {}},
        {"with_in_app_browser",
         path_args("docs/a.txt", R"(,"with":"inAppBrowser")"),
         docs,
         "[]",
         DONE,
         {opened_a}},
    };
#ifdef _WIN32
    // File names ignore case there: a deny entry spelled in another case than
    // the files, or a path spelled so, is refused all the same.
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string upper_deny = "[{\"path\":" + quoted(upper(pattern("secret/**"))) + "}]";
    cases.push_back({"refused_by_deny_in_another_case",
                     path_args("secret/b.txt"),
                     entries({"**"}),
                     upper_deny,
                     refused("Not allowed to open path " + at("secret/b.txt")),
                     {}});
    cases.push_back({"refused_by_deny_spelled_in_another_case",
                     raw_path_args(upper(at("secret/b.txt"))),
                     entries({"**"}),
                     entries({"secret/**"}),
                     refused("Not allowed to open path " + upper(at("secret/b.txt"))),
                     {}});
#endif
    if (links_) {
        cases.push_back({"links_cannot_leave_the_pattern",
                         path_args("docs/link/b.txt"),
                         docs,
                         "[]",
                         refused("Not allowed to open path " + at("docs/link/b.txt")),
                         {}});
        // The loop cannot be followed, so the link behind it is never seen;
        // spelled out, the path is the link's.
        const std::string around_the_loop = at("docs") + "/loop/../link/b.txt";
        cases.push_back({"links_behind_a_loop_cannot_leave_the_pattern",
                         raw_path_args(around_the_loop),
                         docs,
                         "[]",
                         refused("Not allowed to open path " + around_the_loop),
                         {}});
    }
    run_cases("open_path", cases);
}

TEST_F(OpenerPaths, OpenPathWithoutTheLiteralDotRule) {
    run_cases("open_path",
              {{"hidden_by_a_star",
                path_args("docs/.hidden"),
                entries({"docs/*"}),
                "[]",
                DONE,
                {"open " + at("docs/.hidden")}}},
              false);
}

TEST_F(OpenerPaths, RevealItemInDir) {
    const std::string list =
        "[" + quoted(at("docs/a.txt")) + "," + quoted(at("secret/b.txt")) + "]";
    const std::string with_missing =
        "[" + quoted(at("docs/a.txt")) + "," + quoted(at("docs/none")) + "]";
    run_cases(
        "reveal_item_in_dir",
        {
            {"allowed",
             "{\"paths\":" + list + "}",
             "[]",
             "[]",
             DONE,
             {"reveal " + at("docs/a.txt") + " " + at("secret/b.txt")}},
            {"a_folder",
             "{\"paths\":[" + quoted(at("docs")) + "]}",
             "[]",
             "[]",
             DONE,
             {"reveal " + at("docs")}},
            {"missing_path",
             "{\"paths\":" + with_missing + "}",
             "[]",
             "[]",
             refused("path doesn't exist"),
             {}},
            {"empty_path", R"({"paths":[""]})", "[]", "[]", refused("path doesn't exist"), {}},
            {"no_paths", R"({"paths":[]})", "[]", "[]", DONE, {}},
            {"missing_argument",
             R"({"path":"x"})",
             "[]",
             "[]",
             refused("missing field `paths`"),
             {}},
            {"wrong_type",
             "{\"paths\":" + quoted(at("docs/a.txt")) + "}",
             "[]",
             "[]",
             refused("invalid type for `paths`: expected a list of strings"),
             {}},
            {"wrong_type_of_an_item",
             "{\"paths\":[" + quoted(at("docs/a.txt")) + ",1]}",
             "[]",
             "[]",
             refused("invalid type for `paths`: expected a list of strings"),
             {}},
        });
}

TEST(OpenerScope, PathPatterns) {
    struct PatternCase {
        const char* pattern;
        const char* path;
        bool literal_dot;
        bool matches;
    };
    const PatternCase cases[] = {
        {"/home/u/*", "/home/u/a.txt", true, true},
        {"/home/u/*", "/home/u/sub/a.txt", true, false},
        {"/home/u/**", "/home/u/sub/a.txt", true, true},
        {"/home/u/**", "/home/u", true, true},
        {"/home/u/**/*.txt", "/home/u/a/b/c.txt", true, true},
        {"/home/u/**/*.txt", "/home/u/c.txt", true, true},
        {"/home/u/**/*.txt", "/home/u/c.txt.sh", true, false},
        {"/home/u/?.txt", "/home/u/a.txt", true, true},
        {"/home/u/?.txt", "/home/u/ab.txt", true, false},
        {"/home/u/*", "/home/u/*x", true, true},
        {"/home/u/secret?", "/home/u/secret\xC3\xA4", true, true},
        {"/home/u/*", "/home/u/.ssh", true, false},
        {"/home/u/*", "/home/u/.ssh", false, true},
        {"/home/u/**", "/home/u/.ssh/id", true, false},
        {"/home/u/**", "/home/u/.ssh/id", false, true},
        {"/home/u/.*/id", "/home/u/.ssh/id", true, true},
        {"/home/u/?ssh", "/home/u/.ssh", true, false},
        {"/home/u/", "/home/u", true, true},
        {"/home/u", "/home/user", true, false},
        {"/home/*", "/home", true, false},
        {"**", "/etc/passwd", true, true},
        {"C:/Users/*", "C:/Users/a", true, true},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(path_pattern_matches(c.pattern, c.path, c.literal_dot), c.matches)
            << c.pattern << " " << c.path << " " << c.literal_dot;
    }
}

TEST(OpenerScope, GrantScopesThenTheExtensionsOwn) {
    context::CapabilityResolution resolution;
    resolution.command_scope_table[1] = scope_of(R"([{"url":"https://a.example/*"}])");
    resolution.command_scope_table[2] =
        scope_of(R"([{"url":"https://b.example/*"}])", R"([{"url":"https://b.example/x"}])");
    resolution.global_scope_table["opener"] = scope_of(R"([{"url":"mailto:*"}])");
    resolution.global_scope_table["window-state"] = scope_of(R"([{"url":"*"}])");
    const std::vector<context::CommandGrant> grants = {
        {.scope_key = 2}, {.scope_key = std::nullopt}, {.scope_key = 9}, {.scope_key = 1}};
    const context::ScopeEntries scope = opener_scope(resolution, grants);
    EXPECT_EQ(
        json::serialize(json::Value(scope.allow)),
        R"([{"url":"https://b.example/*"},{"url":"https://a.example/*"},{"url":"mailto:*"}])");
    EXPECT_EQ(json::serialize(json::Value(scope.deny)), R"([{"url":"https://b.example/x"}])");
}

// Through the page channel: the access rules answer first; only a granted
// command reaches the opener, with the scopes its grant brings.
TEST(OpenerCommands, ThroughThePageChannel) {
    constexpr std::string_view KEY = "0123456789abcdefghij";
    SystemLog log;
    auto state = std::make_shared<ShellState>();
    state->context = *context::build_app_context(context::AssetTable{});
    state->context.settings.content_source =
        context::AddressSource{*url::parse_address("https://app.example/")};
    state->extensions.push_back(opener_extension(log.system()));
    ShellHandle shell(state);
    ASSERT_TRUE(state->extensions[0].initialise(shell, json::Value()));

    page_channel::PageChannel channel;
    channel.context = &state->context;
    channel.invoke_key = std::string(KEY);
    channel.extensions = &state->extensions;
    const auto send = [&](std::string command, std::string arguments) {
        std::optional<Answer> answer;
        page_channel::handle_page_command(
            channel, {"principale", "principale"},
            {.command_text = std::move(command),
             .presented_key = std::string(KEY),
             .page_address = *url::parse_address("https://app.example/page"),
             .payload = parsed(arguments)},
            page_channel::Responder([&](Answer a) { answer = std::move(a); }));
        return answer;
    };
    const std::string good = R"({"url":"https://example.com/"})";

    // The program's rules: every command refused before the opener runs, bad
    // arguments included.
    for (const char* command : {"plugin:opener|open_url", "plugin:opener|open_path",
                                "plugin:opener|reveal_item_in_dir"}) {
        SCOPED_TRACE(command);
        for (const std::string& arguments : {good, std::string("{}"), std::string("[1]")}) {
            EXPECT_EQ(send(command, arguments),
                      refused("Command " + std::string(command) + " not allowed by ACL"));
        }
    }
    EXPECT_TRUE(log.calls.empty());

    // Granted with a scope of its own.
    auto& resolution = state->context.access_rules.resolution;
    resolution.granted_commands["plugin:opener|open_url"] = {
        {.scope_key = 3, .window_patterns = {"principale"}}};
    resolution.command_scope_table[3] = scope_of(R"([{"url":"https://example.com/*"}])");
    EXPECT_EQ(send("plugin:opener|open_url", good), DONE);
    EXPECT_EQ(send("plugin:opener|open_url", R"({"url":"https://other.example/"})"),
              refused("Not allowed to open url https://other.example/"));
    EXPECT_EQ(send("plugin:opener|open_url", "{}"), refused("missing field `url`"));
    EXPECT_EQ(log.calls, std::vector<std::string>{"open https://example.com/"});

    // A refusal in the rules wins over the grant.
    resolution.refused_commands["plugin:opener|open_url"] = {
        {.window_patterns = {"*"}, .grant_origin = context::ApplicationOrigin{}}};
    EXPECT_EQ(send("plugin:opener|open_url", good),
              refused("Command plugin:opener|open_url not allowed by ACL"));
    EXPECT_EQ(log.calls.size(), 1U);
}

}  // namespace
}  // namespace tavrino::shell
