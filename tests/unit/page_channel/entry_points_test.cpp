/*
 * Tests the two ways a command can come in, as an HTTP-like request to the custom protocol and as
 * a posted JSON message, and the way answers go back on each. Both readers produce a PageCommand
 * or an error and do not judge whether the command is allowed or the key is right. The request
 * tests start from good_request() and change it with set_header(), so that each failure has one
 * known cause. The UTF-8 replacement rule and the scripts run in the page are checked as well.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "shell/page_channel/page_request.hpp"
#include "shell/page_channel/posted_message.hpp"
#include "shell/page_channel/text_rules.hpp"
#include "support/source_line.hpp"

namespace tavrino::shell::page_channel {
namespace {

std::string text_of(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}
Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string header(const HttpAnswer& answer, std::string_view name) {
    const std::string* value = find_header(answer.headers, name);
    return value == nullptr ? "<none>" : *value;
}

// A well-formed command request; cases change one thing.
PageRequest good_request() {
    // The key header is in lower case here, while set_header and the error texts use
    // "Shell-Invoke-Key"; header names have to be matched without regard to case. The path is
    // percent-encoded, so the command text must come out decoded.
    return {"POST",
            "ipc://localhost/plugin%3Aopener%7Copen_url",
            {{"Content-Type", "application/json"},
             {"shell-invoke-key", "KEY"},
             {"Origin", "https://app.example"},
             {"Shell-Callback", "12"},
             {"Shell-Error", "13"}},
            bytes_of(R"({"url":"https://x.example/"})")};
}

void set_header(PageRequest& request, std::string_view name, std::optional<std::string> value) {
    // Each header is tried through find_header as a list of one, so removal follows the same name
    // matching as the reader under test. All headers of that name go, and no value means that none
    // is put back. A new one is added at the end of the list.
    std::erase_if(request.headers, [&](const Header& h) { return find_header({h}, name); });
    if (value) request.headers.push_back({std::string(name), *value});
}

TEST(PageRequest, ReadsAWellFormedCommand) {
    // The second argument says whether the web view still exists.
    const auto outcome = read_page_request(good_request(), true);
    const auto* command = std::get_if<PageCommand>(&outcome);
    // ASSERT, since the lines below go through the pointer, which is null when the request was
    // answered with an error.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command_text, "plugin:opener|open_url");
    EXPECT_EQ(command->presented_key, "KEY");
    // The header holds a bare origin; parsing gives it the path "/", so the address gains a slash.
    EXPECT_EQ(command->page_address.href(), "https://app.example/");
    EXPECT_EQ(command->callback_id, 12u);
    EXPECT_EQ(command->error_id, 13u);
    json::Object args;
    args.insert("url", "https://x.example/");
    EXPECT_EQ(command->payload, Payload(json::Value(args)));
    EXPECT_EQ(command->request_headers.size(), 5u);
}

TEST(PageRequest, AnswersMalformedRequestsWithTheirTexts) {
    // The change is a plain function pointer, which lambdas without captures convert to. Cases
    // with two faults fix the order of the checks: the content type comes before the Origin
    // header, and the key before the Origin. Otherwise a page would see a different text for the
    // same request.
    struct Case {
        const char* name;
        void (*change)(PageRequest&);
        int status;
        std::string body;
    } cases[] = {
        {"get", [](PageRequest& r) { r.method = "GET"; }, 405, "only POST and OPTIONS are allowed"},
        {"lower_case_post", [](PageRequest& r) { r.method = "post"; }, 405,
         "only POST and OPTIONS are allowed"},
        {"no_key", [](PageRequest& r) { set_header(r, "Shell-Invoke-Key", {}); }, 500,
         "missing Shell-Invoke-Key header"},
        {"key_not_text", [](PageRequest& r) { set_header(r, "Shell-Invoke-Key", "a\nb"); }, 500,
         "Shell-Invoke-Key header value must be a string"},
        {"no_origin", [](PageRequest& r) { set_header(r, "Origin", {}); }, 500,
         "missing Origin header"},
        {"origin_not_text", [](PageRequest& r) { set_header(r, "Origin", "https://\xC3\xA9"); },
         500, "Origin header value must be a string"},
        {"origin_not_address", [](PageRequest& r) { set_header(r, "Origin", "not an address"); },
         500, "Origin header is not a valid URL"},
        {"origin_null", [](PageRequest& r) { set_header(r, "Origin", "null"); }, 500,
         "Origin header is not a valid URL"},
        {"no_callback", [](PageRequest& r) { set_header(r, "Shell-Callback", {}); }, 500,
         "missing Shell-Callback header"},
        {"callback_negative", [](PageRequest& r) { set_header(r, "Shell-Callback", "-1"); }, 500,
         "Shell-Callback header value must be a numeric string"},
        {"callback_too_big", [](PageRequest& r) { set_header(r, "Shell-Callback", "4294967296"); },
         500, "Shell-Callback header value must be a numeric string"},
        {"error_empty", [](PageRequest& r) { set_header(r, "Shell-Error", ""); }, 500,
         "Shell-Error header value must be a numeric string"},
        {"no_error", [](PageRequest& r) { set_header(r, "Shell-Error", {}); }, 500,
         "missing Shell-Error header"},
        {"key_checked_before_origin",
         [](PageRequest& r) {
             set_header(r, "Shell-Invoke-Key", {});
             set_header(r, "Origin", {});
         },
         500, "missing Shell-Invoke-Key header"},
        {"text_plain", [](PageRequest& r) { set_header(r, "Content-Type", "text/plain"); }, 500,
         "content type text/plain is not implemented"},
        {"bad_media_type", [](PageRequest& r) { set_header(r, "Content-Type", "json"); }, 500,
         "unknown content type"},
        {"content_type_before_headers",
         [](PageRequest& r) {
             set_header(r, "Content-Type", "/");
             set_header(r, "Origin", {});
         },
         500, "unknown content type"},
        {"bad_json", [](PageRequest& r) { r.body = bytes_of("{"); }, 500, "<parser>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request = good_request();
        c.change(request);
        const auto outcome = read_page_request(request, true);
        const auto* answer = std::get_if<HttpAnswer>(&outcome);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->status, c.status);
        // "<parser>" stands for a text that comes from the JSON parser. Its wording is not
        // compared, just that there is some.
        if (c.body != "<parser>") {
            EXPECT_EQ(text_of(answer->body), c.body);
        }
        EXPECT_FALSE(answer->body.empty());
        EXPECT_EQ(header(*answer, "content-type"), "text/plain");
        // Error answers carry these headers too. Without the first, a browser keeps the answer
        // from a page of another origin; without the second, the page's script cannot read
        // Shell-Response.
        EXPECT_EQ(header(*answer, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(*answer, "Access-Control-Expose-Headers"), "Shell-Response");
    }
}

TEST(PageRequest, OptionsAndAGoneWebView) {
    PageRequest options = good_request();
    options.method = "OPTIONS";
    // A preflight is answered with 200 even though the web view is gone, while the POST below
    // fails for the same reason. The method is therefore looked at first.
    const auto preflight = std::get<HttpAnswer>(read_page_request(options, false));
    EXPECT_EQ(preflight.status, 200);
    EXPECT_TRUE(preflight.body.empty());
    EXPECT_EQ(header(preflight, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(header(preflight, "Access-Control-Allow-Origin"), "*");

    const auto gone = std::get<HttpAnswer>(read_page_request(good_request(), false));
    EXPECT_EQ(gone.status, 500);
    EXPECT_EQ(text_of(gone.body), "failed to acquire webview reference");
}

TEST(PageRequest, PayloadFollowsTheContentType) {
    const auto payload = [](std::optional<std::string> type, std::string body) {
        PageRequest request = good_request();
        set_header(request, "Content-Type", std::move(type));
        request.body = bytes_of(body);
        return std::get<PageCommand>(read_page_request(request, true)).payload;
    };
    // An empty body under the JSON type counts as an empty object; handed to a JSON parser it
    // would be an error.
    EXPECT_EQ(payload("application/json", ""), Payload(json::Value(json::Object{})));
    // The type is compared without regard to case, and parameters such as the charset are ignored.
    EXPECT_EQ(payload("Application/JSON; charset=utf-8", "[1]"),
              Payload(json::Value(json::Array{json::Value(1)})));
    // Without a content type the body is kept as raw bytes. "{x" is not valid JSON, so this would
    // fail if JSON were assumed.
    EXPECT_EQ(payload({}, "{x"), Payload(bytes_of("{x")));
    EXPECT_EQ(payload("application/octet-stream", ""), Payload(Bytes{}));
    // A type that is not visible ASCII is handled as if absent, unlike the readable but malformed
    // "json" in the table above, which is refused.
    EXPECT_EQ(payload("caf\xC3\xA9", "raw"), Payload(bytes_of("raw")));  // not visible text
}

TEST(PageRequest, NumbersTakeAPlusSign) {
    PageRequest request = good_request();
    set_header(request, "Shell-Callback", "+7");
    // 4294967295 is 2^32 - 1, the largest id; one more is refused in the table of malformed
    // requests.
    set_header(request, "Shell-Error", "4294967295");
    const auto command = std::get<PageCommand>(read_page_request(request, true));
    EXPECT_EQ(command.callback_id, 7u);
    EXPECT_EQ(command.error_id, 4294967295u);
}

TEST(PageRequest, CommandTextFromTheAddress) {
    // The command is the parsed path without its leading slash, percent-decoded; user, host, port,
    // query and fragment play no part. In "%ff%C3%A9%zz%4" the lone byte ff becomes the
    // replacement character, C3 A9 decodes to one letter, and "%zz" and "%4" stay because they are
    // no complete escapes. An encoded "%2E%2E" still acts as "..", so it is resolved before
    // decoding.
    struct Case {
        std::string_view address, command;
    } cases[] = {
        {"ipc://localhost/plugin:opener|open_url", "plugin:opener|open_url"},
        {"http://ipc.localhost/plugin%3A__shell_channel__%7Cfetch",
         "plugin:__shell_channel__|fetch"},
        {"ipc://localhost/anything?x=1#y", "anything"},
        {"ipc://localhost/a%2Fb/c", "a/b/c"},
        {"ipc://localhost/%ff%C3%A9%zz%4", "\xEF\xBF\xBD\xC3\xA9%zz%4"},
        {"ipc://localhost", ""},
        {"ipc://localhost/", ""},
        // Every form of the address reads as its parsed path.
        {"ipc:plugin:opener%7Copen_url", "plugin:opener|open_url"},
        {"ipc:/plugin:opener%7Copen_url", "plugin:opener|open_url"},
        {"ipc:///plugin:opener|open_url", "plugin:opener|open_url"},
        {"IPC://LOCALHOST/plugin:opener|open_url", "plugin:opener|open_url"},
        {"http://ipc.localhost\\plugin:opener|open_url", "plugin:opener|open_url"},
        {"http://ipc.localhost/./x/../plugin:opener%7Copen_url", "plugin:opener|open_url"},
        {"ipc://localhost/a/%2E%2E/plugin:opener|open_url", "plugin:opener|open_url"},
        {"ipc://user@localhost:9/plugin:opener|open_url?q#f", "plugin:opener|open_url"},
        {"ipc:plugin:opener|open_url?ignored", "plugin:opener|open_url"},
        {"ipc://localhost/a b\"c", "a b\"c"},
        {"not an address", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(command_from_address(c.address), c.command) << c.address;
}

TEST(PageRequest, EncodesAnswers) {
    const HttpAnswer refused =
        encode_answer(Answer::error("Command plugin:opener|open_url not allowed by ACL"));
    // A refused command is still a request that was carried through, so the status is 200 and
    // Shell-Response tells the page that it failed. The body is a JSON string, quotes included,
    // whereas requests that could not be read get plain text.
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(header(refused, "Shell-Response"), "error");
    EXPECT_EQ(header(refused, "Content-Type"), "application/json");
    EXPECT_EQ(text_of(refused.body), R"("Command plugin:opener|open_url not allowed by ACL")");
    EXPECT_EQ(header(refused, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(refused, "Access-Control-Expose-Headers"), "Shell-Response");

    // Bytes 0 and 255 go out unchanged. 255 never occurs in UTF-8, so passing the body through
    // text handling would show here.
    const HttpAnswer raw = encode_answer(Answer::success(Bytes{0, 255}));
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(header(raw, "Shell-Response"), "ok");
    EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.body, (Bytes{0, 255}));
}

TEST(TextRules, Utf8Replacement) {
    // A sequence that starts well and breaks off gives one replacement for all its bytes, as with
    // E2 82. Where the second byte can never follow the first, each byte gets its own: ED A0 80
    // gives three, and F4 90 80 80, which lies above U+10FFFF, gives four.
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated: one replacement
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                          // euro sign
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_invalid_utf8(c.in), c.out);
}

// Static, so the returned reference stays valid. A posted message does not carry its page's
// address; the caller supplies it, and it has to come back unchanged in the command.
const url::Url& page() {
    static const url::Url address = *url::parse_address("https://app.example/p");
    return address;
}

TEST(PostedMessage, ReadsAWellFormedMessage) {
    // The adjacent raw strings join into one JSON text. The options also hold a member besides
    // headers, which must not make the message fail.
    const auto command = read_posted_message(
        R"({"cmd":"plugin:opener|open_url","callback":1,"error":2,"payload":{"url":"u"},)"
        R"("options":{"headers":{"Shell-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"
        R"("invokeKey":"KEY"})",
        page());
    ASSERT_TRUE(command) << command.error().text;
    EXPECT_EQ(command->command_text, "plugin:opener|open_url");
    EXPECT_EQ(command->callback_id, 1u);
    EXPECT_EQ(command->error_id, 2u);
    EXPECT_EQ(command->presented_key, "KEY");
    EXPECT_EQ(command->page_address, page());
    EXPECT_EQ(command->request_headers, (HeaderList{{"Shell-Channel-Id", "3"}}));
    ASSERT_TRUE(std::holds_alternative<json::Value>(command->payload));

    // A null payload is present and accepted, while a missing one is an error in the table below.
    // Id 0 and an empty key are read as well, since the key is compared later, and leaving out
    // options means no headers.
    const auto bare = read_posted_message(
        R"({"cmd":"x","callback":0,"error":0,"payload":null,"invokeKey":""})", page());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->request_headers.empty());
}

TEST(PostedMessage, RefusesMalformedMessages) {
    // A repeated member is refused, where many JSON readers would quietly keep the last one. Ids
    // must be whole numbers from 0 to 4294967295, so -1, 1.5 and 4294967296 get the same text.
    struct Case {
        std::string_view message, text;
    } cases[] = {
        {R"({"callback":1,"error":2,"payload":{},"invokeKey":"K"})", "missing field `cmd`"},
        {R"({"cmd":"x","error":2,"payload":{},"invokeKey":"K"})", "missing field `callback`"},
        {R"({"cmd":"x","callback":1,"error":2,"invokeKey":"K"})", "missing field `payload`"},
        {R"({"cmd":"x","callback":1,"error":2,"payload":{}})", "missing field `invokeKey`"},
        {R"({"cmd":"x","cmd":"y","callback":1,"error":2,"payload":{},"invokeKey":"K"})",
         "duplicate field `cmd`"},
        {R"({"cmd":7,"callback":1,"error":2,"payload":{},"invokeKey":"K"})",
         "invalid type for `cmd`: expected a string"},
        {R"({"cmd":"x","callback":-1,"error":2,"payload":{},"invokeKey":"K"})",
         "invalid type for `callback`: expected an unsigned 32-bit number"},
        {R"({"cmd":"x","callback":1,"error":4294967296,"payload":{},"invokeKey":"K"})",
         "invalid type for `error`: expected an unsigned 32-bit number"},
        {R"({"cmd":"x","callback":1.5,"error":2,"payload":{},"invokeKey":"K"})",
         "invalid type for `callback`: expected an unsigned 32-bit number"},
        {R"({"cmd":"x","callback":1,"error":2,"payload":{},"invokeKey":"K","options":[]})",
         "invalid type for `options`: expected an object"},
        {R"({"cmd":"x","callback":1,"error":2,"payload":{},"invokeKey":"K","options":{"headers":{"a":1}}})",
         "invalid type for header `a`: expected a string"},
        {R"([1])", "invalid type: expected an object"},
    };
    for (const Case& c : cases) {
        const auto command = read_posted_message(c.message, page());
        ASSERT_FALSE(command) << c.message;
        EXPECT_EQ(command.error().text, c.text);
    }
    // Just the failure is checked here, as the wording for broken JSON is left open.
    EXPECT_FALSE(read_posted_message("not json", page()));
}

// A member of the wrong type: the error points at the line that reads that
// member, not at the shared reader of its type.
TEST(PostedMessage, AWrongTypeIsReportedWhereTheMemberIsRead) {
    struct Case {
        // The reader text is what the reported source line has to contain, so renaming these calls
        // in the message reader or breaking their lines differently makes this test fail.
        std::string_view message, reader;
    } cases[] = {
        {R"({"cmd":7,"callback":1,"error":2,"payload":{},"invokeKey":"K"})", "= read_text("},
        {R"({"cmd":"x","callback":"1","error":2,"payload":{},"invokeKey":"K"})", "= read_id("},
        {R"({"cmd":"x","callback":1,"error":"2","payload":{},"invokeKey":"K"})", "= read_id("},
        {R"({"cmd":"x","callback":1,"error":2,"payload":{},"invokeKey":7})", "= read_text("},
    };
    // callback and error are both read by a line with "= read_id(", and cmd and invokeKey both by
    // "= read_text(", so the text cannot tell them apart. Collecting the line numbers does: two
    // members reported at one line would leave fewer than four.
    std::set<std::uint_least32_t> lines;
    for (const Case& c : cases) {
        const auto command = read_posted_message(c.message, page());
        ASSERT_FALSE(command) << c.message;
        const std::string line = testing::source_line(command.error().where);
        EXPECT_NE(line.find(c.reader), std::string::npos) << c.message << ": " << line;
        lines.insert(command.error().where.line());
    }
    EXPECT_EQ(lines.size(), std::size(cases));  // four members, four lines
}

TEST(PostedMessage, Scripts) {
    // The message is placed inside a script string, so its newline and quotes have to be escaped;
    // a raw newline would make the script a syntax error.
    EXPECT_EQ(console_error_script("missing field `cmd`\n\"x\""),
              R"(console.error("missing field `cmd`\n\"x\""))");
    // 5 is the callback id and 6 the error id. An error is delivered to 6 and a success to 5, so
    // swapping the two would settle the page's call the wrong way. Bytes arrive as a Uint8Array
    // and not as a plain list of numbers.
    EXPECT_EQ(answer_script(Answer::error("Command x not found"), 5, 6),
              R"(window.__SHELL__.deliver(6,"Command x not found"))");
    EXPECT_EQ(answer_script(Answer::success(Bytes{1, 2}), 5, 6),
              "window.__SHELL__.deliver(5,new Uint8Array([1,2]))");
}

}  // namespace
}  // namespace tavrino::shell::page_channel
