#include "shell/extensions/opener.hpp"

#include <memory>

#include "platform/opener.hpp"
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

Result<> open_in_default_browser(const OpenerState& opener, std::string target) {
    if (!opener.open_with_system) return fail("the opener has no way to the system");
    return opener.open_with_system(std::move(target));
}

Extension opener_extension(SystemOpen open_with_system) {
    Extension extension;
    extension.name = std::string(OPENER_NAME);
    extension.initialise = [open = std::move(open_with_system)](
                               ShellHandle& shell, const json::Value& settings) -> Result<> {
        auto state = read_opener_settings(settings);
        if (!state) return std::unexpected(std::move(state.error()));
        state->open_with_system = open;
        shell.set_extension_state(OPENER_NAME, std::make_shared<OpenerState>(std::move(*state)));
        return {};
    };
    extension.on_navigation = [](const WindowHandle&, const url::Url&) { return true; };
    extension.page_script = std::string(LINK_CLICK_SCRIPT);
    return extension;
}

Extension opener_extension() {
    return opener_extension(&platform::open_with_system);
}

}  // namespace tavrino::shell
