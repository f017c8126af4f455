#include "shell/builder.hpp"

#include <algorithm>

#include "shell/fatal_stop.hpp"
#include "shell/invoke_key.hpp"
#include "shell/page_channel/bridge_script.hpp"

namespace tavrino::shell {

ShellBuilder make_shell_builder() {
    ShellBuilder builder;
    builder.setup_step = [](ShellHandle&) -> Result<> { return {}; };
    auto key = make_invoke_key();
    if (!key) fatal_stop("unable to read the system's random source: " + key.error().text);
    builder.invoke_key = std::move(*key);
    builder.page_scripts.push_back(page_channel::page_bridge_script(
        builder.invoke_key, page_channel::BRIDGE_OS_NAME, page_channel::IPC_BASE_ADDRESS));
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
