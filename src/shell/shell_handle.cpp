/*
 * Window lookups and requests go through run_on_loop, so the registry, native windows and handler
 * lists are touched on the event loop's thread whichever thread asks. A WindowHandle holds its
 * entry weakly and does not keep a closed window alive; label() locks it on the calling thread and
 * gives an empty string once it is gone.
 */
#include "shell/shell_handle.hpp"

namespace tavrino::shell {

std::optional<WindowHandle> ShellHandle::find_window_by_label(std::string_view label) const {
    return run_on_loop([this, label]() -> std::optional<WindowHandle> {
        const auto it = state_->windows.find(label);
        // During creation the entry is already in the map with `registered` still false, so a
        // half-built window is not handed out.
        if (it == state_->windows.end() || !it->second->registered) return std::nullopt;
        return WindowHandle(*this, it->second);
    });
}

std::string WindowHandle::label() const {
    const auto live = entry_.lock();
    return live ? live->label : std::string();
}

Result<> WindowHandle::unminimize() const {
    return with_native<void>([](platform::NativeWebWindow& w) { return w.unminimize(); });
}

Result<> WindowHandle::set_focus() const {
    return with_native<void>([](platform::NativeWebWindow& w) { return w.set_focus(); });
}

Result<bool> WindowHandle::is_minimized() const {
    return with_native<bool>([](platform::NativeWebWindow& w) { return w.is_minimized(); });
}

Result<> WindowHandle::on_window_event(
    std::function<void(const platform::WindowEvent&)> handler) const {
    return shell_.run_on_loop([entry = entry_, handler = std::move(handler)]() mutable -> Result<> {
        const auto live = entry.lock();
        if (!live) return fail("the window is closed");
        live->event_handlers.push_back(std::move(handler));
        return {};
    });
}

}  // namespace tavrino::shell
