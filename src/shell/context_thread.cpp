/*
 * Runs the context build on its own thread and passes the result back through an optional held by
 * the waiting caller. The caller gets a finished context or the process stops, so no error is
 * returned.
 */
#include "shell/context_thread.hpp"

#include "platform/process.hpp"
#include "shell/fatal_stop.hpp"

namespace tavrino::shell {

void run_context_builder(std::optional<context::AppContext>& slot, context::AssetTable assets) {
    auto built = context::build_app_context(assets);
    if (!built) {
        fatal_stop("an operation expected to succeed gave an error: " + built.error().text,
                   built.error().where);
    }
    slot.emplace(std::move(*built));
}

context::AppContext build_context_on_thread(context::AssetTable assets, std::size_t stack_size,
                                            std::source_location where) {
    std::optional<context::AppContext> slot;
    // The lambda may hold `slot` by reference because this call waits for the thread to end.
    auto ran = platform::run_thread_and_wait(
        "context", stack_size, [&slot, assets] { run_context_builder(slot, assets); });
    if (!ran) {
        // Shifting by 20 turns bytes into whole MiB: 8388608 gives 8.
        const std::string mib = std::to_string(stack_size >> 20);
        fatal_stop("unable to create thread with " + mib + "MiB stack: " + ran.error().text, where);
    }
    // A failure inside the thread has ended the process already.
    if (!slot) fatal_stop("the context thread ended without the application context", where);
    return std::move(*slot);
}

}  // namespace tavrino::shell
