#pragma once
// The application builder: the extension list, the set-up step and the page
// channel's key, owned by main until run_application consumes it.

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "shell/extension.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {

// The window shell's own name, reserved with "core".
inline constexpr std::string_view SHELL_NAME = "shell";

// Runs once, on the main thread, when the event loop starts.
using SetupStep = std::move_only_function<Result<>(ShellHandle&)>;

struct ShellBuilder {
    std::vector<Extension> extensions;  // registration order, names unique
    SetupStep setup_step;
    std::string invoke_key;
    std::vector<std::string> page_scripts;  // the shell's own
};

// A builder with its defaults: no extension, a set-up step that does nothing
// and succeeds, and a fresh invoke key (a failing random source is a fatal
// stop).
ShellBuilder make_shell_builder();

// Appends `extension`; one of the same name already in the list is removed
// first. Registering "core" or the shell's own name is a fatal stop.
void register_extension(ShellBuilder& builder, Extension extension,
                        std::source_location where = std::source_location::current());

void set_setup_step(ShellBuilder& builder, SetupStep step);

}  // namespace tavrino::shell
