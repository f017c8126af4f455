#pragma once
// The single-instance guard: the first process claims the named mutex and
// opens the hidden message window; a later launch that finds both hands its
// working directory and arguments to the running process and ends with
// status 0 before any window exists; one that finds the mutex but no window
// runs as an instance of its own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/instance_guard.hpp"
#include "shell/extension.hpp"
#include "shell/run_event.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {

inline constexpr std::string_view SINGLE_INSTANCE_EXTENSION = "single-instance";

// Called in the running instance, on the event loop's thread, for each
// launch handed over; it owns the two values.
using SecondInstanceReaction = std::function<void(
    ShellHandle& shell, std::vector<std::string> arguments, std::string working_directory)>;

// What the guard keeps between its initialisation and its exit hook.
struct SingleInstanceGuard {
    std::unique_ptr<platform::InstanceMutex> mutex;  // the owner's
    std::unique_ptr<platform::InstanceMessageWindow> message_window;
    // An independent instance's hold on the name, kept until the process ends.
    std::unique_ptr<platform::InstanceMutex> independent_hold;
};

// The guard's initialisation. Always succeeds; a second launch that finds
// the running instance does not come back (the process ends with status 0).
Result<> instance_guard_setup(SingleInstanceGuard& guard, ShellHandle& shell,
                              SecondInstanceReaction reaction, platform::InstanceSystem& system);

// The guard's exit hook: on the exit event only, releases and closes the
// mutex and destroys the message window.
void release_instance_guard(SingleInstanceGuard& guard, const RunEvent& event);

// The extension "single-instance" holding `reaction`.
Extension single_instance_extension(SecondInstanceReaction reaction,
                                    platform::InstanceSystem& system = platform::instance_system());

}  // namespace tavrino::shell
