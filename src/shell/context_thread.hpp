#pragma once
// The application context is built on a thread of its own with a large stack.

#include <cstddef>
#include <optional>
#include <source_location>

#include "context/app_context.hpp"

namespace tavrino::shell {

// The context thread's body: builds the record into `slot`. A failure stops
// the process from this thread.
void run_context_builder(std::optional<context::AppContext>& slot, context::AssetTable assets);

// Starts the thread "context" with `stack_size` bytes of stack reserved, has
// it build the record and waits for it. A thread that cannot start is a
// fatal stop reported at `where`.
context::AppContext build_context_on_thread(
    context::AssetTable assets, std::size_t stack_size,
    std::source_location where = std::source_location::current());

}  // namespace tavrino::shell
