/*
 * Decides whether a page's command may run and passes it to whoever runs it. handle_page_command
 * classes the page as the application's or a remote one, checks the key, collects the matching
 * grants and routes to the application's handler or to the extension named in the command text.
 * Refusals are answered through the responder, while a wrong key ends in silence. Protocol names,
 * access rules and the extension list each have their own mutex, and the one for the rules is
 * released before a handler runs.
 */
#include "shell/page_channel/access_decision.hpp"

#include <algorithm>
#include <cstdio>

namespace tavrino::shell::page_channel {
namespace {

constexpr std::string_view LOCALHOST_SUFFIX = ".localhost";

// Whether `base` can serve as a base address: "/" right after its scheme's ":".
bool can_be_base(const url::Url& base) {
    const std::string_view href = base.href();
    const std::size_t after_colon = base.scheme().size() + 1;
    return after_colon < href.size() && href[after_colon] == '/';
}

// Compares the two texts in time that depends on their lengths only.
bool same_key(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size()) return false;
    // Differences are gathered over the full length instead of returning at the first one, so the
    // time taken does not tell how many leading characters were right.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    return difference == 0;
}

// Gives copies of the grants, since pointers into the rules may be used only under the lock taken
// here. An empty list means either that nothing matched or that a refusal did.
std::vector<context::CommandGrant> collect_grants(PageChannel& channel, const PageOrigin& origin,
                                                  const WebViewLabels& source,
                                                  std::string_view command_text,
                                                  bool& app_manifest_present) {
    std::vector<context::CommandGrant> grants;
    std::scoped_lock lock(channel.access_rules_mutex);
    const context::AccessRules& rules = channel.context->access_rules;
    bool refused = false;
    // One refusal that matches the origin discards all grants of the command. Its window and
    // web-view patterns are not consulted.
    if (const auto* found = lookup_command_grants(rules.resolution.refused_commands, command_text))
        refused = std::ranges::any_of(*found, [&](const context::CommandGrant& grant) {
            return origin_matches(grant.grant_origin, origin);
        });
    if (!refused) {
        if (const auto* found =
                lookup_command_grants(rules.resolution.granted_commands, command_text)) {
            std::span<const context::CommandGrant> remaining(*found);
            // Each call shortens `remaining`, which is what ends this loop.
            while (const auto* grant = next_matching_grant(remaining, origin, source))
                grants.push_back(*grant);
        }
    }
    // Read under the same lock, so that the flag and the grants describe the same state of the
    // rules.
    app_manifest_present = rules.app_manifest_present;
    return grants;
}

}  // namespace

bool ProtocolList::contains(std::string_view name) const {
    std::scoped_lock lock(mutex_);
    return std::ranges::find(names_, name) != names_.end();
}

// Replaces the whole list under the lock, so a concurrent contains() sees the old names or the new
// ones, not a mixture.
void ProtocolList::assign(std::vector<std::string> names) {
    std::scoped_lock lock(mutex_);
    names_ = std::move(names);
}

// Any one of three tests is enough. The local `scheme` is http or https whatever the page has, so
// a page with another scheme can pass only the second test, against an application address of that
// same scheme.
bool is_app_origin(const url::Url& page_address,
                   const std::optional<context::ContentSource>& content_source,
                   const ProtocolList& protocols) {
    // 1. The built-in content address, on the page's own choice of http/https.
    const std::string_view scheme = page_address.scheme() == "https" ? "https" : "http";
    const std::optional<std::string_view> host = page_address.host();
    if (page_address.scheme() == scheme && host == BUILTIN_CONTENT_HOST) return true;

    // 2. The application address (or the built-in one when there is none).
    std::optional<url::Url> builtin;
    // Points either into `content_source` or at `builtin`, which is declared out here so that it
    // outlives the branch that fills it.
    const url::Url* base = nullptr;
    if (content_source) {
        if (const auto* address = std::get_if<context::AddressSource>(&*content_source))
            base = &address->address;
    }
    if (base == nullptr) {
        auto parsed =
            url::parse_address(std::string(scheme) + "://" + std::string(BUILTIN_CONTENT_HOST));
        if (parsed) builtin = std::move(*parsed);
        base = builtin ? &*builtin : nullptr;
    }
    // The path plays no part, but the port does: a page on another port of the application's host
    // fails here.
    if (base != nullptr && can_be_base(*base) && base->scheme() == page_address.scheme() &&
        base->host() == host && base->port() == page_address.port())
        return true;

    // 3. A custom protocol's host, NAME.localhost.
    if (page_address.scheme() != scheme || !host || host->size() < LOCALHOST_SUFFIX.size() ||
        !host->ends_with(LOCALHOST_SUFFIX))
        return false;
    // The whole text before the suffix is the name: "media.localhost" looks up "media", and
    // "a.b.localhost" looks up "a.b".
    return protocols.contains(host->substr(0, host->size() - LOCALHOST_SUFFIX.size()));
}

bool label_matches(std::string_view pattern, std::string_view label) {
    // Greedy matching with one point of return for the last "*". A "*" of the
    // pattern is a wildcard before it is a byte, also where the label holds a
    // "*" (else "*" would not cover "*x").
    // "?" and the return step over a whole UTF-8 sequence, so that a name
    // that is not ASCII meets a pattern as it reads.
    const auto next_character = [label](std::size_t at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so they are passed over together
        // with its first byte.
        for (++at; at < label.size() && (static_cast<unsigned char>(label[at]) & 0xC0) == 0x80;)
            ++at;
        return at;
    };
    // `star` and `star_label` hold the last "*" and the label position where its run currently
    // ends. With "a*c" on "abcc", the "*" first covers nothing, then "b", then "bc", after which
    // "c" meets the end of both texts.
    std::size_t p = 0, l = 0;
    std::size_t star = std::string_view::npos, star_label = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_label = l;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            l = next_character(l);
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            // Lets the last "*" cover one more character and retries the pattern after it. Earlier
            // stars need no retry, because the last one can absorb whatever they would have taken.
            p = star + 1;
            l = star_label = next_character(star_label);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern text left over means the label was too short; an empty pattern therefore matches
    // only an empty label.
    return p == pattern.size();
}

// The result points into the map, so the caller must keep the map unchanged while using it;
// collect_grants does so by holding the rules' lock.
const std::vector<context::CommandGrant>* lookup_command_grants(const context::CommandGrantMap& map,
                                                                std::string_view command_text) {
    const auto found = map.find(command_text);
    return found == map.end() ? nullptr : &found->second;
}

// The two kinds do not mix: a grant for the application does not cover a remote page, and an
// address pattern does not cover the application's own page.
bool origin_matches(const context::GrantOrigin& grant_origin, const PageOrigin& origin) {
    if (std::holds_alternative<context::ApplicationOrigin>(grant_origin))
        return std::holds_alternative<ApplicationOrigin>(origin);
    const auto* remote = std::get_if<RemoteOrigin>(&origin);
    if (remote == nullptr) return false;
    // No grant of this program carries an address pattern; the pattern is
    // matched as a wildcard over the whole address.
    return label_matches(std::get<context::AddressPattern>(grant_origin).source,
                         remote->page_address.href());
}

const context::CommandGrant* next_matching_grant(std::span<const context::CommandGrant>& remaining,
                                                 const PageOrigin& origin,
                                                 const WebViewLabels& source) {
    while (!remaining.empty()) {
        const context::CommandGrant& grant = remaining.front();
        // Dropped before the tests, so that a skipped grant is not met again and the next call
        // resumes after the one returned. The returned pointer refers to the underlying list and
        // stays valid as the span shrinks.
        remaining = remaining.subspan(1);
        if (!origin_matches(grant.grant_origin, origin)) continue;
        const auto covers = [](const std::vector<std::string>& patterns, std::string_view label) {
            return std::ranges::any_of(patterns, [&](const std::string& pattern) {
                return label_matches(pattern, label);
            });
        };
        // One matching pattern in either list is enough; a grant with both lists empty covers
        // nothing.
        if (covers(grant.webview_patterns, source.webview_label) ||
            covers(grant.window_patterns, source.window_label))
            return &grant;
    }
    return nullptr;
}

bool take_no_command(PageInvocation&) {
    return false;
}

void handle_page_command(PageChannel& channel, const WebViewLabels& source, PageCommand command,
                         Responder responder) {
    // 1. Whose page.
    PageOrigin origin = ApplicationOrigin{};
    if (!is_app_origin(command.page_address, channel.context->settings.content_source,
                       channel.protocols))
        origin = RemoteOrigin{command.page_address};

    // 2. The key: a wrong one gets no answer at all.
    if (!same_key(command.presented_key, channel.invoke_key)) {
        std::fputs("page command with a wrong invoke key dropped\n", stderr);
        return;
    }

    // 3. The grants.
    bool app_manifest_present = false;
    std::vector<context::CommandGrant> grants =
        collect_grants(channel, origin, source, command.command_text, app_manifest_present);

    // 4. Extension or application command.
    const std::string_view text = command.command_text;
    const bool extension_command = text.starts_with(EXTENSION_PREFIX);
    // Copies, not views: `text` looks into `command`, which is moved away before these names are
    // used.
    std::string extension_name, command_name;
    if (extension_command) {
        // "plugin:store|get|x" gives the extension "store" and the command "get", and the rest is
        // ignored. Without a bar the command name stays empty.
        const std::string_view rest = text.substr(EXTENSION_PREFIX.size());
        const std::size_t bar = rest.find('|');
        extension_name = rest.substr(0, bar);
        if (bar != std::string_view::npos) {
            const std::string_view after = rest.substr(bar + 1);
            command_name = after.substr(0, after.find('|'));
        }
    }

    // The application's own page may call application commands without a grant as long as there is
    // no application manifest. Extension commands need a grant even from that page, except the
    // channel's fetch command, which the check below lets through.
    const bool shortcut = std::holds_alternative<ApplicationOrigin>(origin) &&
                          !app_manifest_present && !extension_command;
    // 6. Access check.
    if (!shortcut && text != CHANNEL_FETCH_COMMAND && grants.empty()) {
        responder.reject("Command " + command.command_text + " not allowed by ACL");
        return;
    }

    // 7. Routing.
    PageInvocation invocation{source, std::move(command), std::move(grants), std::move(responder)};
    if (!extension_command) {
        // false means the handler did not take the command, and the rejection follows at once, so
        // a handler that returns false must leave the responder unused.
        if (!channel.app_handler || !channel.app_handler(invocation))
            invocation.responder.reject("Command " + invocation.command.command_text +
                                        " not found");
        return;
    }
    // The extension sees the bare name, "get" instead of "plugin:store|get".
    invocation.command.command_text = command_name;
    // Held until the extension's handler returns, since `found` points into the list. The mutex is
    // not recursive, so a handler must not send another extension command through this function on
    // the same thread.
    std::scoped_lock lock(channel.extensions_mutex);
    const auto& extensions = *channel.extensions;
    const auto found = std::ranges::find(extensions, extension_name, &Extension::name);
    if (found == extensions.end()) {
        invocation.responder.reject("plugin " + extension_name + " not found");
        return;
    }
    if (!found->on_page_command || !found->on_page_command(invocation))
        invocation.responder.reject("Command " + command_name + " not found");
}

}  // namespace tavrino::shell::page_channel
