/*
 * Turns a page's HTTP request into a PageCommand, and an Answer into an HTTP response.
 * read_page_request settles preflights, other methods and a vanished web view itself, then lets
 * read_post check headers and body; the first failure there becomes a plain-text 500 answer. The
 * presented key is only copied into the command here, not compared. Once the command has its
 * answer, encode_answer writes it out, with Shell-Response telling ok from error.
 */
#include "shell/page_channel/page_request.hpp"

#include <source_location>

#include "shell/page_channel/channel_store.hpp"
#include "shell/page_channel/text_rules.hpp"
#include "url/url.hpp"

namespace tavrino::shell::page_channel {
namespace {

constexpr std::string_view OCTET_STREAM = "application/octet-stream";
constexpr std::string_view JSON_TYPE = "application/json";

Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Every answer of this entry point carries these.
HttpAnswer with_cors(HttpAnswer answer) {
    // When the page's origin differs from that of the address it fetches, its script can read the
    // answer only with the first header and Shell-Response only with the second. Content-Type
    // needs no entry, since browsers expose it by default.
    answer.headers.push_back({"Access-Control-Allow-Origin", "*"});
    answer.headers.push_back({"Access-Control-Expose-Headers", std::string(RESPONSE_KIND_HEADER)});
    return answer;
}

// These answers carry no Shell-Response header; the bridge script knows them by a status other
// than 200 and rejects the promise with the text.
HttpAnswer text_answer(int status, std::string_view text) {
    return with_cors({status, {{"Content-Type", "text/plain"}}, to_bytes(text)});
}

// The visible value of the header `name`, or the failure text; the errors of
// these two record the caller's line.
Result<std::string> header_text(const HeaderList& headers, std::string_view name,
                                std::source_location where = std::source_location::current()) {
    const std::string* value = find_header(headers, name);
    if (value == nullptr) return fail("missing " + std::string(name) + " header", where);
    // An empty value passes this test; header_number still turns it down, because parse_u32_text
    // needs at least one digit.
    if (!is_visible_text(*value))
        return fail(std::string(name) + " header value must be a string", where);
    return *value;
}

Result<std::uint32_t> header_number(const HeaderList& headers, std::string_view name,
                                    std::source_location where = std::source_location::current()) {
    // Without `where` handed on, the default argument would record this line instead of the
    // caller's.
    auto text = header_text(headers, name, where);
    if (!text) return std::unexpected(text.error());
    const auto number = parse_u32_text(*text);
    if (!number) return fail(std::string(name) + " header value must be a numeric string", where);
    return *number;
}

Result<PageCommand> read_post(const PageRequest& request) {
    // A missing or unreadable Content-Type keeps this default, so the body is taken as raw bytes.
    // A readable one that does not parse is an error.
    std::string content_type(OCTET_STREAM);
    if (const std::string* value = find_header(request.headers, "Content-Type");
        value != nullptr && is_visible_text(*value)) {
        // Case and parameters drop out here: "Application/JSON; charset=utf-8" compares as
        // "application/json" below.
        auto essence = media_type_essence(*value);
        if (!essence) return fail("unknown content type");
        content_type = std::move(*essence);
    }

    PageCommand command;
    auto key = header_text(request.headers, INVOKE_KEY_HEADER);
    if (!key) return std::unexpected(key.error());
    command.presented_key = std::move(*key);
    auto origin = header_text(request.headers, "Origin");
    if (!origin) return std::unexpected(origin.error());
    auto page = url::parse_address(*origin);
    if (!page) return fail("Origin header is not a valid URL");
    // An Origin header holds no path, so on this route the page address names just scheme, host
    // and port.
    command.page_address = std::move(*page);
    auto callback = header_number(request.headers, CALLBACK_HEADER);
    if (!callback) return std::unexpected(callback.error());
    command.callback_id = *callback;
    auto error = header_number(request.headers, ERROR_HEADER);
    if (!error) return std::unexpected(error.error());
    command.error_id = *error;

    if (content_type == OCTET_STREAM) {
        command.payload = request.body;
    } else if (content_type == JSON_TYPE) {
        // Empty text is not valid JSON, so an empty body is turned into an empty object before the
        // parser sees it.
        if (request.body.empty()) {
            command.payload = json::Value(json::Object{});
        } else {
            const std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                                        request.body.size());
            auto value = json::parse(text);
            if (!value) return fail(value.error().text);
            command.payload = std::move(*value);
        }
    } else {
        return fail("content type " + content_type + " is not implemented");
    }
    command.command_text = command_from_address(request.address);
    // The list is copied whole, so a handler can look up headers of its own, as the "fetch"
    // command does with Shell-Channel-Id.
    command.request_headers = request.headers;
    return command;
}

}  // namespace

std::string command_from_address(std::string_view address) {
    // The parser's path, whatever form the address takes ("ipc://localhost/X",
    // "http://ipc.localhost/X", "ipc:X", "ipc:///X"), with its dot segments
    // resolved and without query or fragment. The web view hands over only
    // addresses that parse; one that does not names no command.
    const auto parsed = url::parse_address(address);
    if (!parsed) return {};
    std::string_view path = parsed->pathname();
    if (path.starts_with('/')) path.remove_prefix(1);
    // Decoding comes first because escapes can yield bytes that are not UTF-8: "%FF" ends up as
    // U+FFFD, while "plugin:opener%7Copen_url" becomes "plugin:opener|open_url".
    return replace_invalid_utf8(percent_decode(path));
}

RequestOutcome read_page_request(const PageRequest& request, bool web_view_alive) {
    // A browser's preflight carries neither the key nor the ids, so it must be answered before
    // read_post asks for them.
    if (request.method == "OPTIONS")
        return with_cors({200, {{"Access-Control-Allow-Headers", "*"}}, {}});
    if (request.method != "POST") return text_answer(405, "only POST and OPTIONS are allowed");
    if (!web_view_alive) return text_answer(500, "failed to acquire webview reference");
    auto command = read_post(request);
    if (!command) return text_answer(500, command.error().text);
    return std::move(*command);
}

// The status stays 200 for error answers too. The bridge script chooses the callback by
// Shell-Response and decodes the body by Content-Type, so both headers must match what is written
// here.
HttpAnswer encode_answer(const Answer& answer) {
    HttpAnswer http;
    http.headers.push_back(
        {std::string(RESPONSE_KIND_HEADER), answer.kind == Answer::Kind::success ? "ok" : "error"});
    if (const auto* value = std::get_if<json::Value>(&answer.value)) {
        http.headers.push_back({"Content-Type", std::string(JSON_TYPE)});
        http.body = to_bytes(json::serialize(*value));
    } else {
        http.headers.push_back({"Content-Type", std::string(OCTET_STREAM)});
        http.body = std::get<Bytes>(answer.value);
    }
    return with_cors(std::move(http));
}

}  // namespace tavrino::shell::page_channel
