#pragma once
// The running window shell, shared by every clone of its handle: the window
// registry by label, the extensions' states, and requests carried to the
// event loop's thread.

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "context/app_context.hpp"
#include "platform/desktop.hpp"
#include "shell/extension.hpp"
#include "url/url.hpp"

namespace tavrino::shell {

// The predicate a window applies to each top-level navigation: true lets it
// proceed.
using NavigationRule = std::function<bool(const url::Url& target)>;

// One live window with its web view, owned by the registry.
struct WindowEntry {
    std::string label;
    std::unique_ptr<platform::NativeWebWindow> native;
    NavigationRule navigation_rule;
    std::vector<std::function<void(const platform::WindowEvent&)>> event_handlers;
    bool registered = false;
};

// An extension's state, typed by a tag of its type (no run-time type
// information needed).
template <class T>
inline constexpr char STATE_TYPE_TAG = 0;

struct ExtensionState {
    const void* type_tag = nullptr;
    std::shared_ptr<void> value;
};

struct ShellState {
    context::AppContext context;
    std::vector<Extension> extensions;
    std::vector<bool> initialised;  // per extension: an initialisation runs at most once
    std::string invoke_key;
    std::vector<std::string> page_scripts;
    std::unique_ptr<platform::Desktop> desktop;
    std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows;
    std::map<std::string, ExtensionState, std::less<>> extension_states;
    bool exiting = false;
};

class WindowHandle;

class ShellHandle {
public:
    explicit ShellHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

    // A cheap copy sharing the running application.
    ShellHandle clone() const { return *this; }

    const context::AppContext& context() const { return state_->context; }
    platform::Desktop& desktop() const { return *state_->desktop; }
    ShellState& state() const { return *state_; }

    // The live window registered under `label`, if any.
    std::optional<WindowHandle> find_window_by_label(std::string_view label) const;

    template <class T>
    void set_extension_state(std::string_view extension, std::shared_ptr<T> value) {
        state_->extension_states.insert_or_assign(
            std::string(extension), ExtensionState{&STATE_TYPE_TAG<T>, std::move(value)});
    }
    template <class T>
    std::shared_ptr<T> extension_state(std::string_view extension) const {
        const auto it = state_->extension_states.find(extension);
        if (it == state_->extension_states.end() || it->second.type_tag != &STATE_TYPE_TAG<T>)
            return nullptr;
        return std::static_pointer_cast<T>(it->second.value);
    }

    // Runs `task` on the event loop's thread and gives back its result: at
    // once when called there, otherwise carried to the loop and waited for.
    template <class F>
    auto run_on_loop(F task) const -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (state_->desktop->on_loop_thread()) return task();
        auto done = std::make_shared<std::promise<R>>();
        auto result = done->get_future();
        state_->desktop->post([done, task = std::move(task)]() mutable {
            if constexpr (std::is_void_v<R>) {
                task();
                done->set_value();
            } else {
                done->set_value(task());
            }
        });
        return result.get();
    }

private:
    std::shared_ptr<ShellState> state_;
};

// A handle to a window of the registry. Requests are carried to the event
// loop; a window that has been closed answers with an error.
class WindowHandle {
public:
    WindowHandle(ShellHandle shell, std::weak_ptr<WindowEntry> entry)
        : shell_(std::move(shell)), entry_(std::move(entry)) {}

    std::string label() const;

    // Runs `request` with the live native window on the loop's thread. The
    // error that the window is closed records the caller's line.
    template <class R>
    Result<R> with_native(std::function<Result<R>(platform::NativeWebWindow&)> request,
                          std::source_location where = std::source_location::current()) const {
        return shell_.run_on_loop(
            [entry = entry_, request = std::move(request), where]() -> Result<R> {
                const auto live = entry.lock();
                if (!live || !live->native) return fail("the window is closed", where);
                return request(*live->native);
            });
    }

    Result<> unminimize() const;
    Result<> set_focus() const;
    Result<bool> is_minimized() const;

    // Adds a handler that sees every event of this window.
    Result<> on_window_event(std::function<void(const platform::WindowEvent&)> handler) const;

private:
    ShellHandle shell_;
    std::weak_ptr<WindowEntry> entry_;
};

}  // namespace tavrino::shell
