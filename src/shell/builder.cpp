/*
 * Prepares what the shell starts with. The defaults come first, and the key before the page script
 * that is made from it; extensions and a set-up step are then put into the same builder, where a
 * later set-up step replaces the earlier one.
 */
#include "shell/builder.hpp"

#include <algorithm>

#include "platform/page_protocol.hpp"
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
    const platform::PageProtocol protocol = platform::page_protocol();
    builder.page_scripts.push_back(page_channel::page_bridge_script(
        builder.invoke_key, protocol.os_name, protocol.ipc_base_address));
    return builder;
}

void register_extension(ShellBuilder& builder, Extension extension, std::source_location where) {
    if (extension.name == "core" || extension.name == SHELL_NAME) {
        fatal_stop("extension name `" + extension.name + "` is reserved by the window shell",
                   where);
    }
    // A name registered again moves to the end: with a and b listed, a second a leaves b, a.
    std::erase_if(builder.extensions, [&](const Extension& e) { return e.name == extension.name; });
    builder.extensions.push_back(std::move(extension));
}

void set_setup_step(ShellBuilder& builder, SetupStep step) {
    builder.setup_step = std::move(step);
}

}  // namespace tavrino::shell
