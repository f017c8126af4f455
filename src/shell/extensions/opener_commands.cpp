#include "shell/extensions/opener_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_paths.hpp"
#include "platform/folders.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/extensions/opener_scope.hpp"

namespace tavrino::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view OPEN_URL = "open_url";
constexpr std::string_view OPEN_PATH = "open_path";
constexpr std::string_view REVEAL_ITEM_IN_DIR = "reveal_item_in_dir";

// Paths go to and from UTF-8 through the platform's conversions: the
// standard library's own throw on a Windows file name that is no valid
// UTF-16, and a resolved path can hold one.
std::string generic_utf8(const fs::path& path) {
    return platform::path_to_utf8(fs::path(path.generic_string<fs::path::value_type>()));
}

Result<const json::Object*> arguments_of(const page_channel::PageCommand& command) {
    const auto* value = std::get_if<json::Value>(&command.payload);
    const json::Object* object = value == nullptr ? nullptr : value->if_object();
    if (object == nullptr)
        return fail("invalid arguments for `" + command.command_text + "`: expected an object");
    return object;
}

Result<std::string> required_text(const json::Object& arguments, std::string_view key) {
    const json::Value* value = arguments.find(key);
    if (value == nullptr || value->is_null())
        return fail("missing field `" + std::string(key) + "`");
    const std::string* text = value->if_string();
    if (text == nullptr)
        return fail("invalid type for `" + std::string(key) + "`: expected a string");
    return *text;
}

// The program that "with" names; none when it is absent, null or
// "inAppBrowser".
Result<std::optional<std::string>> program_of(const json::Object& arguments) {
    const json::Value* value = arguments.find("with");
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    const std::string* text = value->if_string();
    if (text == nullptr) return fail("invalid type for `with`: expected a string");
    if (*text == IN_APP_BROWSER) return std::optional<std::string>();
    return std::optional<std::string>(*text);
}

bool literal_leading_dot(const OpenerState& opener) {
    return opener.require_literal_leading_dot.value_or(true);
}

// The refusal for a verdict other than allowed.
std::string refusal(ScopeVerdict verdict, std::string_view what, std::string_view target,
                    const std::optional<std::string>& program) {
    std::string text = "Not allowed to open " + std::string(what) + " " + std::string(target);
    if (verdict == ScopeVerdict::program_refused && program) text += " with " + *program;
    return text;
}

void answer(page_channel::Responder& responder, const Result<>& done) {
    if (done) {
        responder.respond(page_channel::Answer::success(json::Value()));
    } else {
        responder.reject(done.error().text);
    }
}

Result<> open_url(const OpenerState& opener, const context::ScopeEntries& scope,
                  const json::Object& arguments) {
    auto text = required_text(arguments, "url");
    if (!text) return std::unexpected(std::move(text.error()));
    auto program = program_of(arguments);
    if (!program) return std::unexpected(std::move(program.error()));
    auto address = url::parse_address(*text);
    if (!address) return fail("invalid url `" + *text + "`: " + address.error().text);
    const std::string href(address->href());
    const ScopeVerdict verdict =
        check_scope(scope, ScopeKind::address, href, *program, literal_leading_dot(opener));
    if (verdict != ScopeVerdict::allowed) return fail(refusal(verdict, "url", href, *program));
    return open_in_default_browser(opener, href, std::move(*program));
}

// The path that is checked and opened: absolute, with "." and ".." resolved
// and the links of its existing part followed, so that no spelling of a
// path reaches outside the pattern that seems to cover it. Empty when its
// existing part cannot be followed (a loop of links, a folder that cannot be
// searched): the system may still reach the file by another way round, say
// "loop/../link/file", through links that nobody has checked.
Result<fs::path> resolved_path(const std::string& text) {
    auto absolute = platform::absolute_path(platform::path_from_utf8(text));
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    // The longest head that exists is followed; the rest is appended as
    // written and resolved with it.
    fs::path head;
    auto part = absolute->begin();
    for (; part != absolute->end(); ++part) {
        fs::path longer = head / *part;
        const platform::PathPresence presence = platform::path_presence(longer, true);
        if (presence == platform::PathPresence::unknown) return fs::path();
        if (presence == platform::PathPresence::missing) break;
        head = std::move(longer);
    }
    fs::path resolved;
    if (!head.empty()) {
        auto followed = platform::canonical_path(head);
        if (!followed) return fs::path();
        resolved = std::move(*followed);
    }
    for (; part != absolute->end(); ++part) resolved /= *part;
    return resolved.lexically_normal();
}

bool path_exists(const fs::path& path) {
    return platform::path_presence(path, true) == platform::PathPresence::present;
}

Result<> open_path(const OpenerState& opener, const context::ScopeEntries& scope,
                   const json::Object& arguments) {
    auto text = required_text(arguments, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto program = program_of(arguments);
    if (!program) return std::unexpected(std::move(program.error()));
    if (text->empty()) return fail(std::string(MISSING_PATH_TEXT));
    auto path = resolved_path(*text);
    if (!path) return std::unexpected(std::move(path.error()));
    // The scope first, so that a refusal tells nothing of what exists; no
    // scope covers a path that cannot be resolved.
    const ScopeVerdict verdict = path->empty()
                                     ? ScopeVerdict::refused
                                     : check_scope(scope, ScopeKind::path, generic_utf8(*path),
                                                   *program, literal_leading_dot(opener));
    if (verdict != ScopeVerdict::allowed) return fail(refusal(verdict, "path", *text, *program));
    if (!path_exists(*path)) return fail(std::string(MISSING_PATH_TEXT));
    return open_in_default_browser(opener, platform::path_to_utf8(*path), std::move(*program));
}

Result<> reveal_items(const OpenerState& opener, const json::Object& arguments) {
    const json::Value* value = arguments.find("paths");
    if (value == nullptr || value->is_null()) return fail("missing field `paths`");
    const json::Array* list = value->if_array();
    const auto wrong_type = [] {
        return fail("invalid type for `paths`: expected a list of strings");
    };
    if (list == nullptr) return wrong_type();
    std::vector<std::string> items;
    for (const json::Value& item : *list) {
        const std::string* text = item.if_string();
        if (text == nullptr) return wrong_type();
        if (text->empty()) return fail(std::string(MISSING_PATH_TEXT));
        // The item itself is shown, a link as the link.
        auto absolute = platform::absolute_path(platform::path_from_utf8(*text));
        if (!absolute) return fail(std::string(MISSING_PATH_TEXT));
        const fs::path shown = absolute->lexically_normal();
        if (platform::path_presence(shown, false) != platform::PathPresence::present)
            return fail(std::string(MISSING_PATH_TEXT));
        items.push_back(platform::path_to_utf8(shown));
    }
    if (items.empty()) return {};
    if (!opener.reveal_in_file_manager) return fail("the opener has no file manager");
    return opener.reveal_in_file_manager(std::move(items));
}

}  // namespace

bool answer_opener_command(const OpenerState& opener, const context::ScopeEntries& scope,
                           page_channel::PageInvocation& invocation) {
    const std::string_view name = invocation.command.command_text;
    if (name != OPEN_URL && name != OPEN_PATH && name != REVEAL_ITEM_IN_DIR) return false;
    auto arguments = arguments_of(invocation.command);
    if (!arguments) {
        invocation.responder.reject(arguments.error().text);
        return true;
    }
    if (name == OPEN_URL) {
        answer(invocation.responder, open_url(opener, scope, **arguments));
    } else if (name == OPEN_PATH) {
        answer(invocation.responder, open_path(opener, scope, **arguments));
    } else {
        answer(invocation.responder, reveal_items(opener, **arguments));
    }
    return true;
}

}  // namespace tavrino::shell
