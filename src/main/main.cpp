// The program's entry: assembles the application on the window shell, has the
// application context built on a thread of its own and runs the event loop.
// It never returns: the process ends inside the loop (status 0), in the
// single-instance guard (a second launch, status 0) or in a fatal stop.

#include <string>

#include "main/constants.hpp"
#include "main/create_main_window.hpp"
#include "main/on_second_instance.hpp"
#include "platform/process.hpp"
#include "shell/builder.hpp"
#include "shell/context_thread.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/extensions/single_instance.hpp"
#include "shell/extensions/window_state.hpp"
#include "shell/fatal_stop.hpp"
#include "shell/run.hpp"

using namespace tavrino;

int main() {
    platform::name_main_thread();

    shell::ShellBuilder builder = shell::make_shell_builder();
    // The extensions, in the order in which they are initialised and their
    // hooks run: "single-instance", then "window-state", then "opener".
    shell::register_extension(builder, shell::single_instance_extension(app::on_second_instance));
    shell::register_extension(builder, shell::window_state_extension());
    shell::register_extension(builder, shell::opener_extension());
    shell::set_setup_step(builder, app::create_main_window);

    context::AppContext context =
        shell::build_context_on_thread(context::AssetTable{}, app::CONTEXT_THREAD_STACK_SIZE);

    const Error failure = shell::run_application(std::move(builder), std::move(context));
    shell::fatal_stop(std::string(app::STARTUP_FAILURE_MESSAGE) + ": " + failure.text);
}
