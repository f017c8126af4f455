#pragma once
// The opener's page commands:
//   "open_url" {url, with?}     an address under the address scope;
//   "open_path" {path, with?}   a file-system path under the path scope;
//   "reveal_item_in_dir" {paths} each item shown selected in a file manager.
// "with" names a program that the covering scope entry allows;
// "inAppBrowser" counts as none. Each answers null once the system has taken
// the request, or an error text; nothing is started on a refused or
// malformed command.

#include "context/access_rules.hpp"
#include "shell/page_channel/page_command.hpp"

namespace tavrino::shell {

struct OpenerState;

// The "with" value that stands for the default handler.
inline constexpr std::string_view IN_APP_BROWSER = "inAppBrowser";
inline constexpr std::string_view MISSING_PATH_TEXT = "path doesn't exist";

// Answers the command named by the invocation's command text; false for a
// name the opener does not know. `scope` holds the entries that come with
// the command (opener_scope).
bool answer_opener_command(const OpenerState& opener, const context::ScopeEntries& scope,
                           page_channel::PageInvocation& invocation);

}  // namespace tavrino::shell
