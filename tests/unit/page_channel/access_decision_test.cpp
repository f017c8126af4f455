/*
 * Sends commands through handle_page_command on a small application of its own and compares the
 * answers, then tests the helpers behind the decision directly. In the fixture-based tests a
 * Fixture holds the application, the channel store and three extensions, send() builds one
 * PageCommand, and a Responder captures the answer or its absence. The refusal texts tell where a
 * command stopped: at the rules, at a missing handler or inside the extension. The last tests
 * check origins, label patterns, the walk over grants and the answer-once rule without that path.
 */
#include "shell/page_channel/access_decision.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/page_channel/channel_store.hpp"
#include "shell/page_channel/page_request.hpp"

namespace tavrino::shell::page_channel {

// GoogleTest looks for PrintTo in the namespace of the printed type. Inside the unnamed namespace
// below it would not be found, and a failed comparison would print raw bytes in place of the
// answer.
void PrintTo(const Answer& answer, std::ostream* out);
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.kind == Answer::Kind::success ? "success " : "error ");
    // A JSON value is printed in full, while a byte answer shows just its size, so two byte
    // answers of equal length look the same in a failure message.
    if (const auto* value = std::get_if<json::Value>(&answer.value))
        *out << json::serialize(*value);
    else
        *out << std::get<Bytes>(answer.value).size() << " bytes";
}

namespace {

constexpr std::string_view APP_PAGE = "https://app.example/start";
constexpr std::string_view KEY = "0123456789abcdefghij";

url::Url address(std::string_view text) {
    auto parsed = url::parse_address(text);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A bad address marks
    // the test as failed and the run goes on with an empty Url.
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : url::Url{};
}

// The program's access rules and extensions, on an application of its own.
struct Fixture {
    context::AppContext app = *context::build_app_context(context::AssetTable{});
    ChannelStore store;
    std::vector<Extension> extensions;
    PageChannel channel;
    int opener_calls = 0;

    // The channel keeps pointers to app and extensions, and two of the handlers capture this. A
    // Fixture must therefore stay where it was built: a copy or a moved one would still refer to
    // the members of the first.
    Fixture() {
        app.settings.content_source = context::AddressSource{address(APP_PAGE)};
        // Returning true claims the command, but the responder is left untouched, so a command
        // that reaches the opener gives std::nullopt from send() and shows up in opener_calls.
        extensions.push_back(
            Extension{.name = "opener", .on_page_command = [this](PageInvocation&) {
                          ++opener_calls;
                          return true;
                      }});
        // Registered without on_page_command, so that a granted command for it passes the rules
        // and still finds nobody to handle it.
        extensions.push_back(Extension{.name = "window-state"});
        extensions.push_back(Extension{.name = std::string(CHANNEL_EXTENSION),
                                       .on_page_command = [this](PageInvocation& invocation) {
                                           return answer_channel_command(store, invocation);
                                       }});
        channel.context = &app;
        channel.invoke_key = std::string(KEY);
        channel.extensions = &extensions;
    }

    // The answer the command gets; nothing when it gets none.
    std::optional<Answer> send(std::string command_text, std::string_view page = APP_PAGE,
                               std::string key = std::string(KEY), HeaderList headers = {}) {
        std::optional<Answer> answer;
        int answers = 0;
        PageCommand command{.command_text = std::move(command_text),
                            .callback_id = 1,
                            .error_id = 2,
                            .presented_key = std::move(key),
                            .page_address = address(page),
                            .payload = json::Value(json::Object{}),
                            .request_headers = std::move(headers)};
        // Both labels, window and web view, are "principale", which the grant patterns in the
        // later tests are matched against. The responder writes to locals of this function by
        // reference, so an answer has to come before send() returns; one given later would write
        // to dead variables.
        handle_page_command(channel, {"principale", "principale"}, std::move(command),
                            Responder([&](Answer a) {
                                ++answers;
                                answer = std::move(a);
                            }));
        // Zero answers is a valid result, which the caller sees as std::nullopt. Two would
        // overwrite the first without a trace, hence the count.
        EXPECT_LE(answers, 1);
        return answer;
    }
};

// Returns the optional type that send() returns, so that "no answer" and "refused" can be compared
// with the same EXPECT_EQ.
std::optional<Answer> refused(std::string text) {
    return Answer::error(std::move(text));
}

struct DecisionCase {
    const char* name;
    std::string command;
    std::string_view page;
    std::optional<Answer> expected;
};

TEST(PageCommandDecision, AnswersEachCommandWithItsText) {
    const std::string acl = " not allowed by ACL";
    // No grants are set here, so commands starting with exactly "plugin:" are refused by the rules
    // from either page, even when no such extension exists. Other commands depend on the page:
    // from the application's origin they pass and end in "not found", from elsewhere they are
    // refused. For example, port 443 written out equals the https default and passes, while 8443
    // is another origin. The channel fetch needs no grant, so it gets as far as its own complaint
    // about the header.
    const DecisionCase cases[] = {
        {"opener_from_app", "plugin:opener|open_url", APP_PAGE,
         refused("Command plugin:opener|open_url not allowed by ACL")},
        {"opener_from_other_host", "plugin:opener|open_url", "https://elsewhere.example/",
         refused("Command plugin:opener|open_url" + acl)},
        {"window_state_filename", "plugin:window-state|filename", APP_PAGE,
         refused("Command plugin:window-state|filename" + acl)},
        {"window_state_restore", "plugin:window-state|restore_state", APP_PAGE,
         refused("Command plugin:window-state|restore_state" + acl)},
        {"window_state_save", "plugin:window-state|save_window_state", APP_PAGE,
         refused("Command plugin:window-state|save_window_state" + acl)},
        {"unknown_extension", "plugin:nobody|x", APP_PAGE,
         refused("Command plugin:nobody|x" + acl)},
        {"no_bar", "plugin:opener", APP_PAGE, refused("Command plugin:opener" + acl)},
        {"prefix_only", "plugin:", APP_PAGE, refused("Command plugin:" + acl)},
        {"bare_from_app", "open_url", APP_PAGE, refused("Command open_url not found")},
        {"bare_from_app_other_path", "anything", "https://app.example/a/b?c#d",
         refused("Command anything not found")},
        {"bare_over_http", "open_url", "http://app.example/start",
         refused("Command open_url" + acl)},
        {"bare_other_port", "open_url", "https://app.example:8443/",
         refused("Command open_url" + acl)},
        {"bare_default_port_written", "open_url", "https://app.example:443/",
         refused("Command open_url not found")},
        {"bare_other_host", "open_url", "https://elsewhere.example/",
         refused("Command open_url" + acl)},
        {"bare_sub_host", "open_url", "https://sub.app.example/",
         refused("Command open_url" + acl)},
        {"short_plugin", "plugin", APP_PAGE, refused("Command plugin not found")},
        {"short_plugi", "plugi", APP_PAGE, refused("Command plugi not found")},
        {"case_of_prefix", "Plugin:opener|open_url", APP_PAGE,
         refused("Command Plugin:opener|open_url not found")},
        {"empty_command", "", APP_PAGE, refused("Command  not found")},
        {"builtin_content_https", "x", "https://shell.localhost/", refused("Command x not found")},
        {"builtin_content_http_port", "x", "http://shell.localhost:9/",
         refused("Command x not found")},
        {"other_localhost", "x", "http://other.localhost/", refused("Command x" + acl)},
        {"file_page", "x", "file:///tmp/a.html", refused("Command x" + acl)},
        {"channel_fetch_without_id", std::string(CHANNEL_FETCH_COMMAND), APP_PAGE,
         refused("missing channel id header")},
        {"channel_fetch_remote", std::string(CHANNEL_FETCH_COMMAND), "https://elsewhere.example/",
         refused("missing channel id header")},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Fixture for each case keeps the opener count and the store from carrying over, so
        // the zero below speaks for this command alone.
        Fixture f;
        EXPECT_EQ(f.send(c.command, c.page), c.expected);
        EXPECT_EQ(f.opener_calls, 0);
    }
}

// The custom-protocol entry point reads the command from the parsed
// address's path, so every form of the address gets the same refusal.
TEST(PageCommandDecision, EveryAddressFormOfAnExtensionCommandIsRefusedByTheRules) {
    // After parsing and percent-decoding, %3A is ":" and %7C is "|", and "x/.." cancels out. Six
    // spellings thus end as the one text that the rules are keyed by; a spelling that slipped
    // through undecoded would be looked up under another name.
    for (const char* request_address :
         {"ipc://localhost/plugin:opener%7Copen_url",
          "http://ipc.localhost/plugin%3Aopener|open_url", "ipc:plugin:opener%7Copen_url",
          "ipc:/plugin:opener%7Copen_url", "ipc:///plugin:opener%7Copen_url",
          "ipc://localhost/x/../plugin:opener%7Copen_url"}) {
        SCOPED_TRACE(request_address);
        Fixture f;
        EXPECT_EQ(f.send(command_from_address(request_address)),
                  refused("Command plugin:opener|open_url not allowed by ACL"));
        EXPECT_EQ(f.opener_calls, 0);
    }
}

TEST(PageCommandDecision, ChannelFetchReadsTheChannelIdHeader) {
    Fixture f;
    f.store.queue(7, Bytes{1, 2, 3});
    const std::string fetch(CHANNEL_FETCH_COMMAND);
    const auto with_id = [&](std::string value) {
        return f.send(fetch, APP_PAGE, std::string(KEY), {{"shell-channel-id", std::move(value)}});
    };
    // The order of these three calls matters. "8" is a well-formed id with nothing queued, "+7"
    // reads as 7 and takes the bytes out of the store, and the plain "7" then finds the entry
    // gone.
    EXPECT_EQ(with_id("8"), refused("data not found"));
    EXPECT_EQ(with_id("+7"), Answer::success(Bytes{1, 2, 3}));
    EXPECT_EQ(with_id("7"), refused("data not found"));  // taken by the first fetch
    // An id that cannot be read is answered like an absent header. 4294967296 is 2^32, one more
    // than an unsigned 32-bit id can hold, and "7 " fails because trailing characters are not
    // skipped.
    for (const char* bad : {"", "-1", "4294967296", "7 ", "x", "\x01"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(with_id(bad), refused("missing channel id header"));
    }
    // Only the exact text passes without a grant.
    EXPECT_EQ(f.send("plugin:__shell_channel__|fetch|more"),
              refused("Command plugin:__shell_channel__|fetch|more not allowed by ACL"));
}

TEST(PageCommandDecision, WrongKeyGetsNoAnswerAndNoKeyInTheReport) {
    std::string wrong(KEY);
    // KEY ends in "j", so this key has the right length and differs in the last character alone.
    // The loop adds an empty key and one that merely begins with the right key, which catches a
    // comparison that stops early.
    wrong.back() = 'k';
    for (const std::string& key : {wrong, std::string(), std::string(KEY) + "x"}) {
        Fixture f;
        testing::internal::CaptureStderr();
        // With the right key this fetch would be answered "data not found", since the store is
        // empty. Getting nothing at all shows that the key is checked before the command is
        // routed.
        EXPECT_EQ(
            f.send(std::string(CHANNEL_FETCH_COMMAND), APP_PAGE, key, {{"Shell-Channel-Id", "1"}}),
            std::nullopt);
        EXPECT_EQ(f.send("anything", APP_PAGE, key), std::nullopt);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("wrong invoke key"), std::string::npos);
        EXPECT_EQ(report.find(KEY), std::string::npos);
        // Searching for an empty string succeeds at position 0 in every report, so the check would
        // fail for the empty key whatever was printed.
        if (!key.empty()) {
            EXPECT_EQ(report.find(key), std::string::npos);
        }
    }
}

// With grants in the rules the later steps of the decision show.
TEST(PageCommandDecision, GrantsRefusalsAndRouting) {
    Fixture f;
    // The channel points at f.app, so changes made through this reference count from the next
    // send() on.
    auto& resolution = f.app.access_rules.resolution;
    // No grant_origin means that the grant covers the application's own pages and no remote ones.
    // The window pattern "princ*" covers the label "principale".
    const context::CommandGrant app_grant{
        .scope_key = 5, .window_patterns = {"princ*"}, .webview_patterns = {}, .grant_origin = {}};
    resolution.granted_commands["plugin:opener|open_url"] = {app_grant};
    resolution.granted_commands["plugin:nobody|x"] = {app_grant};
    resolution.granted_commands["plugin:window-state|filename"] = {app_grant};
    // Neither pattern covers "principale": "autre" is another label, and "x?" needs exactly two
    // characters starting with "x". The command is thus listed as granted and still refused for
    // this window.
    resolution.granted_commands["plugin:opener|other_window"] = {
        {.window_patterns = {"autre"}, .webview_patterns = {"x?"}}};
    resolution.granted_commands["plugin:opener|open_path"] = {app_grant};
    // The same grant now stands on both lists, and the refusal wins.
    resolution.refused_commands["plugin:opener|open_path"] = {app_grant};

    EXPECT_EQ(f.send("plugin:opener|open_url"), std::nullopt);  // taken, answered by nobody here
    EXPECT_EQ(f.opener_calls, 1);
    EXPECT_EQ(f.send("plugin:opener|open_url", "https://elsewhere.example/"),
              refused("Command plugin:opener|open_url not allowed by ACL"));
    // Past the rules the text is split: "nobody" is looked up among the extensions, and the text
    // after the bar is the command's name there. That is why the window-state answer names just
    // "filename", while refusals by the rules quote the full text.
    EXPECT_EQ(f.send("plugin:nobody|x"), refused("plugin nobody not found"));
    EXPECT_EQ(f.send("plugin:window-state|filename"), refused("Command filename not found"));
    EXPECT_EQ(f.send("plugin:opener|other_window"),
              refused("Command plugin:opener|other_window not allowed by ACL"));
    EXPECT_EQ(f.send("plugin:opener|open_path"),
              refused("Command plugin:opener|open_path not allowed by ACL"));
    // Still one call: the refusals since then, including the opener's own commands, never reached
    // its handler.
    EXPECT_EQ(f.opener_calls, 1);

    // With permission data of the application's own, a bare command needs a grant.
    f.app.access_rules.app_manifest_present = true;
    // The same command from the same page was "not found" in the table above, where this flag was
    // not set. Now it stops at the rules, before a handler is looked for.
    EXPECT_EQ(f.send("open_url"), refused("Command open_url not allowed by ACL"));
}

TEST(PageCommandDecision, TheApplicationHandlerSeesTheFullTextAndTheGrants) {
    Fixture f;
    // The web view label "principale" matches "*" but not "no", so the handler should be given the
    // grant with scope 9 and not the one with scope 10. One matching grant is enough to let the
    // command through.
    f.app.access_rules.resolution.granted_commands["mine"] = {
        {.scope_key = 9, .webview_patterns = {"*"}}, {.scope_key = 10, .webview_patterns = {"no"}}};
    f.app.access_rules.app_manifest_present = true;
    std::vector<std::optional<std::uint64_t>> scopes;
    f.channel.app_handler = [&](PageInvocation& invocation) {
        EXPECT_EQ(invocation.command.command_text, "mine");
        for (const auto& grant : invocation.grants) scopes.push_back(grant.scope_key);
        invocation.responder.respond(Answer::success(json::Value("done")));
        // True claims the command. Unlike the opener, this handler also answers, which is why
        // send() returns a value below.
        return true;
    };
    EXPECT_EQ(f.send("mine"), Answer::success(json::Value("done")));
    EXPECT_EQ(scopes, (std::vector<std::optional<std::uint64_t>>{9}));
}

TEST(PageCommandDecision, OriginTestOnEveryContentSource) {
    const ProtocolList protocols({"ipc", "asset"});
    const std::optional<context::ContentSource> none;
    const std::optional<context::ContentSource> folder = context::DirectorySource{"/srv"};
    const std::optional<context::ContentSource> app = context::AddressSource{address(APP_PAGE)};
    struct Case {
        std::string_view page;
        // A pointer, so that the cases can share the three sources above. Pages at shell.localhost
        // count as the application's with or without a source, on the ports tried here, but not
        // over ftp.
        const std::optional<context::ContentSource>* source;
        bool expected;
    } cases[] = {
        {"https://shell.localhost/x", &app, true}, {"http://shell.localhost:81/", &app, true},
        {"ftp://shell.localhost/", &app, false},   {"https://app.example/", &none, false},
        {"http://shell.localhost/", &none, true},  {"https://shell.localhost/", &folder, true},
        {"http://ipc.localhost/cmd", &app, true},  {"https://asset.localhost/", &app, true},
        {"http://other.localhost/", &app, false},  {"http://localhost/", &app, false},
        {"ipc://localhost/cmd", &app, false},      {"https://app.example:444/", &app, false},
        {"https://APP.example/", &app, true},  // hosts are lower-cased by the parser
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(is_app_origin(address(c.page), *c.source, protocols), c.expected);
    }
}

TEST(PageCommandDecision, LabelPatternsMatchWholeLabels) {
    // A pattern has to cover the label from end to end, and "*" may cover nothing. For "a*b*c" on
    // "aXbYbZc" the first star takes "X" and the second "YbZ", running past a "b" to reach the
    // final "c"; without that "c" the match fails. "?" takes one whole UTF-8 character, however
    // many bytes it has.
    struct Case {
        std::string_view pattern, label;
        bool expected;
    } cases[] = {
        {"principale", "principale", true},
        {"Principale", "principale", false},
        {"princ", "principale", false},
        {"*", "", true},
        {"*", "principale", true},
        {"p*e", "principale", true},
        {"p*a", "principale", false},
        {"?rincipale", "principale", true},
        {"?", "", false},
        {"*al*", "principale", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*", "*x", true},  // a "*" in the label is no wildcard of the pattern's
        {"a*", "a*x", true},
        {"a*c", "a*b", false},
        {"?", "\xC3\xA9", true},  // one character, two bytes
        {"??", "\xC3\xA9", false},
        {"a?z", "a\xE2\x82\xACz", true},
        {"*?", "\xF0\x9F\x98\x80", true},
        {"?z", "\xE2\x82\xACz", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.label));
        EXPECT_EQ(label_matches(c.pattern, c.label), c.expected);
    }
}

TEST(PageCommandDecision, NextMatchingGrantYieldsCoveringGrantsInOrder) {
    // Window and web view patterns are alternatives: grant 3 misses on window "x" but matches the
    // web view by "p*", so it counts. Grant 4 misses on its one pattern. Grant 2 matches the label
    // but names an origin, so it serves remote pages at that address and not the application.
    const std::vector<context::CommandGrant> grants = {
        {.scope_key = 1, .window_patterns = {"principale"}},
        {.scope_key = 2,
         .webview_patterns = {"principale"},
         .grant_origin = context::AddressPattern{"https://elsewhere.example/*"}},
        {.scope_key = 3, .window_patterns = {"x"}, .webview_patterns = {"p*"}},
        {.scope_key = 4, .window_patterns = {"y"}},
    };
    const WebViewLabels labels{"principale", "principale"};
    const auto scopes = [&](const PageOrigin& origin) {
        std::vector<std::uint64_t> seen;
        std::span<const context::CommandGrant> remaining(grants);
        // Each call moves remaining past the grant it returns, and a null pointer ends the loop.
        // Without that advance the first match would come back for ever.
        while (const auto* grant = next_matching_grant(remaining, origin, labels))
            seen.push_back(*grant->scope_key);
        return seen;
    };
    EXPECT_EQ(scopes(ApplicationOrigin{}), (std::vector<std::uint64_t>{1, 3}));
    // Grants 1 and 3 fit the labels but name no origin, so a remote page does not get them.
    EXPECT_EQ(scopes(RemoteOrigin{address("https://elsewhere.example/p")}),
              (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(scopes(RemoteOrigin{address("https://third.example/")}),
              std::vector<std::uint64_t>{});
}

TEST(PageCommandDecision, ResponderAnswersOnce) {
    int answers = 0;
    Responder responder([&](Answer) { ++answers; });
    EXPECT_FALSE(responder.answered());
    responder.reject("one");
    // The second reject is dropped silently: no exception, and the callback does not run again.
    responder.reject("two");
    EXPECT_TRUE(responder.answered());
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace tavrino::shell::page_channel
