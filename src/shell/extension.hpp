#pragma once
// An extension of the window shell, as register_extension takes it.

#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "shell/page_channel/page_command.hpp"
#include "shell/run_event.hpp"
#include "url/url.hpp"

namespace tavrino::shell {

class ShellHandle;
class WindowHandle;

struct Extension {
    std::string name;
    // Run once with the running application and the extension's settings.
    std::function<Result<>(ShellHandle&, const json::Value& settings)> initialise;
    // Sees every application event, the exit event among them.
    std::function<void(ShellHandle&, const RunEvent&)> on_event;
    // Run for each window once it is created and registered.
    std::function<void(ShellHandle&, const WindowHandle&)> on_window_ready;
    // Asked for each top-level navigation after the window's own rule; false refuses.
    std::function<bool(const WindowHandle&, const url::Url&)> on_navigation;
    // A script for every page, run at document start.
    std::optional<std::string> page_script;
    // Takes the page commands addressed to the extension ("plugin:NAME|COMMAND"),
    // with the command name as the invocation's command text; answers through
    // its responder and gives true, or gives false when it takes no command of
    // that name. None: the extension takes no page command.
    std::function<bool(page_channel::PageInvocation&)> on_page_command;
};

}  // namespace tavrino::shell
