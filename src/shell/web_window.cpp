/*
 * Builds a window with its web view from a WebWindowSpec, as one task on the event loop's thread.
 * The web view's settings and the label are checked first, then the entry goes into the registry,
 * the desktop makes the native window, and the extensions are told. A failure at any of these
 * steps comes back as an error and leaves no entry behind.
 */
#include "shell/web_window.hpp"

#include "platform/folders.hpp"
#include "shell/navigation_gate.hpp"
#include "shell/window_events.hpp"
#include "shell/window_label.hpp"

namespace tavrino::shell {

WebWindowSpec web_window_spec(std::string label, url::Url start) {
    WebWindowSpec spec{.window_label = std::move(label), .start_address = std::move(start)};
    return spec;
}

std::optional<std::filesystem::path> local_app_data_dir(std::string_view app_identifier) {
    auto base = platform::local_app_data_base();
    if (!base) return std::nullopt;
    return *base / platform::path_from_utf8(app_identifier);
}

Result<WindowHandle> create_web_window(ShellHandle& shell, WebWindowSpec spec) {
    // Capturing `spec` by reference works because run_on_loop waits for the task, even when the
    // caller is on another thread.
    return shell.run_on_loop([&]() -> Result<WindowHandle> {
        ShellState& state = shell.state();

        // The web view: its profile folder and the page scripts.
        platform::WebViewSpec web_view;
        web_view.start_address = std::string(spec.start_address.href());
        web_view.data_folder = local_app_data_dir(state.context.settings.app_identifier);
        // With no resolvable base folder the field stays empty and creation goes on; a folder that
        // is known but cannot be made stops it.
        if (web_view.data_folder) {
            if (auto made = platform::create_folder_tree(*web_view.data_folder); !made) {
                return fail("could not create the web view's data folder \"" +
                            platform::path_to_utf8(*web_view.data_folder) +
                            "\": " + made.error().text);
            }
        }
        web_view.language = platform::user_locale_name();
        web_view.browser_arguments = std::string(BROWSER_ARGUMENTS);
        web_view.page_scripts = state.page_scripts;
        // Extension scripts follow the shell's own page scripts, in extension list order.
        for (const Extension& extension : state.extensions)
            if (extension.page_script) web_view.page_scripts.push_back(*extension.page_script);

        // The window.
        if (!is_valid_window_label(spec.window_label)) {
            return fail("window label `" + spec.window_label +
                        "` is not allowed: use letters, digits, \"-\", \"/\", \":\" and \"_\"");
        }
        if (state.windows.contains(spec.window_label))
            return fail("a window with label `" + spec.window_label + "` already exists");
        if (!spec.window_icon) spec.window_icon = state.context.startup_window_icon;

        platform::WindowSpec window;
        window.label = spec.window_label;
        window.title = spec.window_title;
        window.content_size = {spec.content_size.width, spec.content_size.height};
        window.min_width = spec.min_content_size.width;
        window.min_height = spec.min_content_size.height;
        // Points into `spec`, so the icon stays valid for the create call below but not beyond
        // this task.
        window.icon = spec.window_icon ? &*spec.window_icon : nullptr;

        auto entry = std::make_shared<WindowEntry>();
        entry->label = spec.window_label;
        entry->navigation_rule = std::move(spec.navigation_rule);
        // The registry must own the entry before the native window exists: the callbacks hold it
        // weakly and can already fire during creation. Until `native` is set, with_native answers
        // that the window is closed.
        state.windows.emplace(entry->label, entry);

        auto native =
            state.desktop->create_web_window(window, web_view, window_events_for(shell, entry));
        if (!native) {
            // Frees the label again, so a later attempt with the same one is not refused as a
            // duplicate.
            state.windows.erase(entry->label);
            return std::unexpected(native.error());
        }
        entry->native = std::move(*native);
        entry->registered = true;

        WindowHandle handle(shell, entry);
        // The hooks run after `registered` is set, so an extension can already find this window by
        // its label and send it requests.
        for (const Extension& extension : state.extensions)
            if (extension.on_window_ready) extension.on_window_ready(shell, handle);
        return handle;
    });
}

}  // namespace tavrino::shell
