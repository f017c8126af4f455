#pragma once
// Whether a top-level navigation proceeds: the window's own rule first, then
// the navigation hooks of the extensions.

#include <optional>
#include <string_view>

#include "shell/shell_handle.hpp"
#include "url/url.hpp"

namespace tavrino::shell {

// The target text of a navigation as an absolute address; nothing when it
// does not parse.
std::optional<url::Url> to_navigation_url(std::string_view target);

// true lets the navigation proceed. A target that does not parse proceeds
// without asking anyone. `label` names the window whose web view navigates.
bool navigation_gate(ShellHandle& shell, std::string_view label, const NavigationRule& rule,
                     std::string_view target);

}  // namespace tavrino::shell
