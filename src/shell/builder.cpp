#include "shell/builder.hpp"

#include <algorithm>

#include "shell/fatal_stop.hpp"
#include "shell/invoke_key.hpp"

namespace tavrino::shell {

ShellBuilder make_shell_builder() {
    ShellBuilder builder;
    builder.setup_step = [](ShellHandle&) -> Result<> { return {}; };
    auto key = make_invoke_key();
    if (!key) fatal_stop("unable to read the system's random source: " + key.error().text);
    builder.invoke_key = std::move(*key);
    return builder;
}

void register_extension(ShellBuilder& builder, Extension extension, std::source_location where) {
    if (extension.name == "core" || extension.name == SHELL_NAME) {
        fatal_stop("extension name `" + extension.name + "` is reserved by the window shell",
                   where);
    }
    std::erase_if(builder.extensions,
                  [&](const Extension& e) { return e.name == extension.name; });
    builder.extensions.push_back(std::move(extension));
}

void set_setup_step(ShellBuilder& builder, SetupStep step) { builder.setup_step = std::move(step); }

}  // namespace tavrino::shell
