/*
 * Reads the JSON text that a page posts, and builds the scripts that carry results back into the
 * page. read_posted_message collects pointers to the known members in one pass, then checks that
 * the required ones are present, then their types, and stops at the first failure with an error
 * text. answer_script targets the deliver function that the bridge script defines, using one of
 * the two ids the command brought along.
 */
#include "shell/page_channel/posted_message.hpp"

#include <array>
#include <optional>
#include <source_location>

namespace tavrino::shell::page_channel {
namespace {

// The order matters: read_posted_message refers to these members by index, and its check for
// missing fields leaves out the last entry, so "options" must stay at the end.
constexpr std::array<std::string_view, 6> MEMBERS = {"cmd",     "callback",        "error",
                                                     "payload", INVOKE_KEY_MEMBER, "options"};

std::string quoted(std::string_view name) {
    return "`" + std::string(name) + "`";
}

// The member's value; the error records the caller's line.
Result<std::uint32_t> read_id(const json::Value& value, std::string_view name,
                              std::source_location where = std::source_location::current()) {
    const auto number = value.as_uint64();
    // The range test must precede the cast, which would turn 4294967296 into 0 and so address a
    // different callback.
    if (!number || *number > 0xffffffffULL) {
        return fail("invalid type for " + quoted(name) + ": expected an unsigned 32-bit number",
                    where);
    }
    return static_cast<std::uint32_t>(*number);
}

Result<std::string> read_text(const json::Value& value, std::string_view name,
                              std::source_location where = std::source_location::current()) {
    const std::string* text = value.if_string();
    if (text == nullptr)
        return fail("invalid type for " + quoted(name) + ": expected a string", where);
    return *text;
}

// "options": { "headers": { name: text, ... }, "customProtocolIpcBlocked": bool }.
Result<HeaderList> read_options(const json::Value& value) {
    const json::Object* options = value.if_object();
    if (options == nullptr) return fail("invalid type for `options`: expected an object");
    HeaderList headers;
    bool seen_headers = false, seen_flag = false;
    // Members with other names are passed over without an error.
    for (const json::Member& member : *options) {
        if (member.key == "headers") {
            // std::exchange sets the flag and returns its former state, so the first "headers"
            // passes and a second one fails.
            if (std::exchange(seen_headers, true)) return fail("duplicate field `headers`");
            const json::Object* list = member.value.if_object();
            if (list == nullptr) return fail("invalid type for `headers`: expected an object");
            for (const json::Member& header : *list) {
                const std::string* text = header.value.if_string();
                if (text == nullptr)
                    return fail("invalid type for header " + quoted(header.key) +
                                ": expected a string");
                // Names are not compared here: two that differ only in case both enter the list,
                // and find_header later returns the first.
                headers.push_back({header.key, *text});
            }
        } else if (member.key == "customProtocolIpcBlocked") {
            if (std::exchange(seen_flag, true))
                return fail("duplicate field `customProtocolIpcBlocked`");
            // The flag is checked for its type only; its value does not reach the command.
            if (member.value.if_bool() == nullptr)
                return fail("invalid type for `customProtocolIpcBlocked`: expected a boolean");
        }
    }
    return headers;
}

// Writes the bytes as a JavaScript expression: 1 and 255 give `new Uint8Array([1,255])`, and no
// bytes give an empty array. The page thus gets the same type as from a binary fetch response.
std::string js_bytes(const Bytes& bytes) {
    std::string out = "new Uint8Array([";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += std::to_string(bytes[i]);
    }
    return out + "])";
}

}  // namespace

Result<PageCommand> read_posted_message(std::string_view message, const url::Url& page_address) {
    auto parsed = json::parse(message);
    if (!parsed) return fail(parsed.error().text);
    const json::Object* object = parsed->if_object();
    if (object == nullptr) return fail("invalid type: expected an object");

    // The entries point into `parsed`, which must outlive them. Null means the member was absent;
    // a member whose value is JSON null still counts as present.
    std::array<const json::Value*, MEMBERS.size()> found{};
    for (const json::Member& member : *object) {
        for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
            if (member.key != MEMBERS[i]) continue;
            if (found[i] != nullptr) return fail("duplicate field " + quoted(MEMBERS[i]));
            found[i] = &member.value;
        }
    }
    // Stops one short of the end, because "options" may be absent.
    for (std::size_t i = 0; i + 1 < MEMBERS.size(); ++i)
        if (found[i] == nullptr) return fail("missing field " + quoted(MEMBERS[i]));

    PageCommand command;
    auto cmd = read_text(*found[0], MEMBERS[0]);
    if (!cmd) return std::unexpected(cmd.error());
    auto callback = read_id(*found[1], MEMBERS[1]);
    if (!callback) return std::unexpected(callback.error());
    auto error = read_id(*found[2], MEMBERS[2]);
    if (!error) return std::unexpected(error.error());
    auto key = read_text(*found[4], MEMBERS[4]);
    if (!key) return std::unexpected(key.error());
    if (found[5] != nullptr) {
        auto headers = read_options(*found[5]);
        if (!headers) return std::unexpected(headers.error());
        command.request_headers = std::move(*headers);
    }
    command.command_text = std::move(*cmd);
    command.callback_id = *callback;
    command.error_id = *error;
    command.presented_key = std::move(*key);
    // Stays a JSON value on this route: bytes that the bridge script sent as an array of numbers
    // reach the handler as that array, not as Bytes.
    command.payload = *found[3];
    // Taken from the caller and not from the message, so the text a page posts has no influence on
    // it.
    command.page_address = page_address;
    return command;
}

// Serialising turns the text into a quoted literal, so quotes or line breaks inside it cannot
// break the call.
std::string console_error_script(std::string_view text) {
    return "console.error(" + json::serialize(json::Value(text)) + ")";
}

// With ids 7 and 9, an error answer holding the text no gives `window.__SHELL__.deliver(9,"no")`.
// In the page, deliver ignores an id it no longer knows, so an answer to a settled promise has no
// effect.
std::string answer_script(const Answer& answer, std::uint32_t callback_id, std::uint32_t error_id) {
    const std::uint32_t id = answer.kind == Answer::Kind::success ? callback_id : error_id;
    const auto* value = std::get_if<json::Value>(&answer.value);
    const std::string argument =
        value != nullptr ? json::serialize(*value) : js_bytes(std::get<Bytes>(answer.value));
    return "window.__SHELL__.deliver(" + std::to_string(id) + "," + argument + ")";
}

}  // namespace tavrino::shell::page_channel
