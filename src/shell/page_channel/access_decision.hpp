#pragma once
// The page-command access decision: whose page sent the command, whether the
// access rules let it through, and who runs it.

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/app_context.hpp"
#include "shell/extension.hpp"
#include "shell/page_channel/page_command.hpp"

namespace tavrino::shell::page_channel {

// The host of the shell's built-in content address ("http://" or "https://"
// before it).
inline constexpr std::string_view BUILTIN_CONTENT_HOST = "shell.localhost";
inline constexpr std::string_view EXTENSION_PREFIX = "plugin:";
inline constexpr std::string_view CHANNEL_EXTENSION = "__shell_channel__";
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__shell_channel__|fetch";
static_assert(CHANNEL_FETCH_COMMAND.size() == 30);

struct ApplicationOrigin {};
struct RemoteOrigin {
    url::Url page_address;
};
using PageOrigin = std::variant<ApplicationOrigin, RemoteOrigin>;

// The names of the custom protocols registered with the shell, behind a lock.
class ProtocolList {
public:
    explicit ProtocolList(std::vector<std::string> names = {}) : names_(std::move(names)) {}
    [[nodiscard]] bool contains(std::string_view name) const;
    void assign(std::vector<std::string> names);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

bool is_app_origin(const url::Url& page_address,
                   const std::optional<context::ContentSource>& content_source,
                   const ProtocolList& protocols);

// A whole-label, case-sensitive wildcard match: "*" stands for any run of
// characters (none included), "?" for exactly one character (one UTF-8
// sequence).
bool label_matches(std::string_view pattern, std::string_view label);

// The grants stored under exactly `command_text`, or nothing.
const std::vector<context::CommandGrant>* lookup_command_grants(const context::CommandGrantMap& map,
                                                                std::string_view command_text);

bool origin_matches(const context::GrantOrigin& grant_origin, const PageOrigin& origin);

// Takes grants from the front of `remaining` until one matches the origin and
// covers the web view (by a web-view pattern or, failing that, a window
// pattern); gives it, or nullptr when the list is used up.
const context::CommandGrant* next_matching_grant(std::span<const context::CommandGrant>& remaining,
                                                 const PageOrigin& origin,
                                                 const WebViewLabels& source);

// The application's own page-command handler; the shell's default takes none.
using AppCommandHandler = std::function<bool(PageInvocation&)>;
bool take_no_command(PageInvocation&);

// What the decision reads, all fixed for the run.
struct PageChannel {
    const context::AppContext* context = nullptr;
    std::string invoke_key;
    const std::vector<Extension>* extensions = nullptr;
    AppCommandHandler app_handler = take_no_command;
    ProtocolList protocols;
    std::mutex access_rules_mutex;
    std::mutex extensions_mutex;
};

// Decides one command and gives it its one answer through `responder`, or
// drops it without answer when it does not carry the run's key.
void handle_page_command(PageChannel& channel, const WebViewLabels& source, PageCommand command,
                         Responder responder);

}  // namespace tavrino::shell::page_channel
