#include "shell/extensions/opener.hpp"

#include <memory>

#include "platform/opener.hpp"
#include "shell/extensions/opener_commands.hpp"
#include "shell/extensions/opener_scope.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {

// A primary click without Meta or Alt, not already prevented, on a link that
// asks for a new window (target "_blank", or Ctrl or Shift held) to a web,
// mail or telephone address is cancelled and sent to the opener's "open_url"
// command through the page channel's invoke function. The answer is not
// read: a refused command is a rejected request that nothing waits for.
// Anything else is left alone.
const std::string_view LINK_CLICK_SCRIPT = R"js((() => {
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    let a = e.composedPath().find((n) => String(n.nodeName).toUpperCase() === 'A');
    if (!a || !a.href || (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey)) return;
    let u;
    try { u = new URL(a.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(u.protocol)) return;
    e.preventDefault();
    window.__SHELL__.invoke('plugin:opener|open_url', { url: u.href });
  });
})();
)js";

Result<OpenerState> read_opener_settings(const json::Value& settings) {
    OpenerState state;
    if (settings.is_null()) return state;
    const json::Object* object = settings.if_object();
    if (object == nullptr) return fail("the opener's settings must be an object");
    if (const json::Value* dot = object->find("requireLiteralLeadingDot");
        dot != nullptr && !dot->is_null()) {
        const bool* value = dot->if_bool();
        if (value == nullptr) return fail("`requireLiteralLeadingDot` must be true or false");
        state.require_literal_leading_dot = *value;
    }
    return state;
}

Result<> open_in_default_browser(const OpenerState& opener, std::string target,
                                 std::optional<std::string> program) {
    if (program) {
        if (!opener.open_with_program) return fail("the opener cannot start programs");
        return opener.open_with_program(std::move(*program), std::move(target));
    }
    if (!opener.open_with_system) return fail("the opener has no way to the system");
    return opener.open_with_system(std::move(target));
}

namespace {

// What the page-command handler reads, filled in by the initialisation. The
// scope tables belong to the application context, which lives in the shell
// beside the extension list that holds this handler.
struct CommandSource {
    std::shared_ptr<const OpenerState> state;
    const context::CapabilityResolution* resolution = nullptr;
};

}  // namespace

Extension opener_extension(OpenerSystem system) {
    auto source = std::make_shared<CommandSource>();
    Extension extension;
    extension.name = std::string(OPENER_NAME);
    extension.initialise = [system = std::move(system), source](
                               ShellHandle& shell, const json::Value& settings) -> Result<> {
        auto state = read_opener_settings(settings);
        if (!state) return std::unexpected(std::move(state.error()));
        state->open_with_system = system.open;
        state->open_with_program = system.open_with;
        state->reveal_in_file_manager = system.reveal;
        auto shared = std::make_shared<OpenerState>(std::move(*state));
        source->state = shared;
        source->resolution = &shell.context().access_rules.resolution;
        shell.set_extension_state(OPENER_NAME, std::move(shared));
        return {};
    };
    extension.on_navigation = [](const WindowHandle&, const url::Url&) { return true; };
    extension.page_script = std::string(LINK_CLICK_SCRIPT);
    extension.on_page_command = [source](page_channel::PageInvocation& invocation) {
        if (!source->state || source->resolution == nullptr) return false;
        return answer_opener_command(
            *source->state, opener_scope(*source->resolution, invocation.grants), invocation);
    };
    return extension;
}

Extension opener_extension(SystemOpen open_with_system) {
    return opener_extension(OpenerSystem{.open = std::move(open_with_system),
                                         .open_with = &platform::open_with_program,
                                         .reveal = &platform::reveal_in_file_manager});
}

Extension opener_extension() {
    return opener_extension(&platform::open_with_system);
}

}  // namespace tavrino::shell
