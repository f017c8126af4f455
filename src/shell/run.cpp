#include "shell/run.hpp"

#include <thread>

#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "shell/fatal_stop.hpp"
#include "shell/shell_handle.hpp"
#include "shell/window_events.hpp"

namespace tavrino::shell {
namespace {

// Static initialisation runs on the main thread, before main.
const std::thread::id MAIN_THREAD = std::this_thread::get_id();

// Initialises the extension at `index` unless it already was.
Result<> initialise_extension(ShellHandle& shell, std::size_t index) {
    ShellState& state = shell.state();
    if (state.initialised[index]) return {};
    state.initialised[index] = true;
    Extension& extension = state.extensions[index];
    if (!extension.initialise) return {};
    const auto settings = state.context.settings.extension_settings.find(extension.name);
    const json::Value null_settings;
    auto done = extension.initialise(
        shell, settings == state.context.settings.extension_settings.end() ? null_settings
                                                                           : settings->second);
    if (!done) {
        return fail("failed to initialise extension `" + extension.name +
                    "`: " + done.error().text);
    }
    return {};
}

void set_browser_folder(const context::AppContext& context) {
    const auto folder = context::fixed_runtime_folder(context.settings.packaging.runtime_setup,
                                                      platform::executable_path());
    if (!folder) return;
    const std::string value = platform::path_to_utf8(*folder);
    if (auto set = platform::set_environment(BROWSER_FOLDER_VARIABLE, value); !set) {
        fatal_stop(std::string("failed to set environment variable `") + BROWSER_FOLDER_VARIABLE +
                   "` to `" + value + "`: " + set.error().text);
    }
}

}  // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == MAIN_THREAD;
}

Result<int> run_until_exit(ShellBuilder builder, context::AppContext context,
                           const DesktopFactory& make_desktop) {
    // The application manager.
    auto state = std::make_shared<ShellState>();
    state->context = std::move(context);
    state->extensions = std::move(builder.extensions);
    state->invoke_key = std::move(builder.invoke_key);
    state->page_scripts = std::move(builder.page_scripts);
    SetupStep setup = std::move(builder.setup_step);
    ShellHandle shell(state);

    set_browser_folder(state->context);

    if (!on_main_thread()) fatal_stop("the event loop must be created on the main thread");
    auto desktop = make_desktop();
    if (!desktop) return fail("failed to create the event loop: " + desktop.error().text);
    state->desktop = std::move(*desktop);

    // The built-in facilities, each initialised at once, then the program's
    // extensions in list order; the built-ins' second initialisation is a no-op.
    const std::size_t program_extensions = state->extensions.size();
    for (std::string_view name : BUILTIN_FACILITIES)
        state->extensions.push_back(Extension{.name = std::string(name)});
    state->extensions.push_back(Extension{.name = std::string(CHANNEL_FACILITY)});
    state->initialised.assign(state->extensions.size(), false);
    for (std::size_t i = program_extensions; i < state->extensions.size(); ++i)
        if (auto done = initialise_extension(shell, i); !done) return std::unexpected(done.error());
    for (std::size_t i = 0; i < state->extensions.size(); ++i)
        if (auto done = initialise_extension(shell, i); !done) return std::unexpected(done.error());

    state->desktop->run([&shell, &setup] {
        ShellState& s = shell.state();
        s.context.assets.asset_prepare();
        // Taken out of the application, so it can never run twice.
        SetupStep step = std::move(setup);
        if (step) {
            if (auto done = step(shell); !done) {
                fatal_stop("Failed to setup app: error encountered during setup hook: " +
                           done.error().text);
            }
        }
        dispatch_run_event(shell, RunEvent{.kind = RunEventKind::ready});
    });

    dispatch_run_event(shell, RunEvent{.kind = RunEventKind::exit, .exit_code = 0});

    // Clear the tables of live resources; this also ends the reference cycles
    // between windows and the callbacks that hold the shell.
    state->exiting = true;
    state->windows.clear();
    state->extension_states.clear();
    // Tasks still queued on the loop may hold the shell; dropping the loop
    // with them ends the last of those cycles.
    state->desktop.reset();
    return 0;
}

Error run_application(ShellBuilder builder, context::AppContext context) {
    auto ended = run_until_exit(std::move(builder), std::move(context), platform::create_desktop);
    if (!ended) return std::move(ended.error());
    platform::exit_process(*ended);
}

}  // namespace tavrino::shell
