#include "shell/window_events.hpp"

#include "shell/navigation_gate.hpp"

namespace tavrino::shell {
namespace {

void window_gone(ShellHandle& shell, const std::shared_ptr<WindowEntry>& entry) {
    ShellState& state = shell.state();
    const auto it = state.windows.find(entry->label);
    if (it != state.windows.end() && it->second == entry) state.windows.erase(it);
    // The native window is inside its own callback: release it afterwards.
    if (entry->native) {
        state.desktop->post([native = std::shared_ptr<platform::NativeWebWindow>(
                                 std::move(entry->native))] {});
    }
    if (state.windows.empty() && !state.exiting) {
        state.exiting = true;
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::exit_requested});
        state.desktop->quit();
    }
}

}  // namespace

void dispatch_run_event(ShellHandle& shell, const RunEvent& event) {
    for (const Extension& extension : shell.state().extensions)
        if (extension.on_event) extension.on_event(shell, event);
}

platform::WebWindowEvents window_events_for(ShellHandle shell,
                                            const std::shared_ptr<WindowEntry>& entry) {
    const std::weak_ptr<WindowEntry> weak = entry;
    platform::WebWindowEvents events;
    events.navigation_starting = [shell, weak](std::string_view target) mutable {
        const auto live = weak.lock();
        if (!live) return true;
        return navigation_gate(shell, live->label, live->navigation_rule, target);
    };
    // Nothing opens: the request is handled by doing nothing.
    events.new_window_requested = [](std::string_view) {};
    events.file_drop = [shell, weak](const platform::FileDropEvent& drop) mutable {
        const auto live = weak.lock();
        if (!live) return;
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::file_drop,
                                           .window_label = live->label,
                                           .drop = &drop});
    };
    events.window_event = [shell, weak](const platform::WindowEvent& event) mutable {
        const auto live = weak.lock();
        if (!live) return;
        for (const auto& handler : live->event_handlers) handler(event);
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::window_event,
                                           .window_label = live->label,
                                           .window = &event});
        if (event.kind == platform::WindowEventKind::destroyed) window_gone(shell, live);
    };
    return events;
}

}  // namespace tavrino::shell
