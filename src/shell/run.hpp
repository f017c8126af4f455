#pragma once
// Building and running the application.

#include <functional>
#include <memory>
#include <source_location>

#include "base/error.hpp"
#include "context/app_context.hpp"
#include "platform/desktop.hpp"
#include "shell/builder.hpp"
#include "shell/page_channel/access_decision.hpp"

namespace tavrino::shell {

// The window shell's built-in facilities, initialised in this order before
// any extension of the program, then its page-channel facility.
inline constexpr std::string_view BUILTIN_FACILITIES[] = {"path", "event",     "window", "webview",
                                                          "app",  "resources", "image",  "menu"};
inline constexpr std::string_view CHANNEL_FACILITY = page_channel::CHANNEL_EXTENSION;

// The variable that names a browser runtime kept beside the executable.
inline constexpr const char* BROWSER_FOLDER_VARIABLE = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

using DesktopFactory = std::function<Result<std::unique_ptr<platform::Desktop>>()>;

// Builds the application on `make_desktop`'s event loop and runs it until
// the exit hooks are done. Gives back the exit code, or the build error.
Result<int> run_until_exit(ShellBuilder builder, context::AppContext context,
                           const DesktopFactory& make_desktop);

// Builds and runs the application on this build's desktop. Comes back only
// with a build error; otherwise the process ends when the application exits.
Error run_application(ShellBuilder builder, context::AppContext context);

// Whether the calling thread is the process's main thread.
bool on_main_thread();

}  // namespace tavrino::shell
