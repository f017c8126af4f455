#pragma once

#include <memory>

#include "platform/desktop.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {

// The platform callbacks of one window: navigations through the gate, new
// windows refused, drops and window events to the extensions, and the end of
// the application when the last window is gone.
platform::WebWindowEvents window_events_for(ShellHandle shell,
                                            const std::shared_ptr<WindowEntry>& entry);

// Sends `event` to every extension's event hook, in list order.
void dispatch_run_event(ShellHandle& shell, const RunEvent& event);

}  // namespace tavrino::shell
