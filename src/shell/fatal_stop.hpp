#pragma once
// The common end of every failure that stops the process.

#include <source_location>
#include <string>
#include <string_view>

namespace tavrino::shell {

// The environment setting that makes the report print a backtrace.
inline constexpr const char* BACKTRACE_SETTING = "TAVRINO_BACKTRACE";

// The report written to the standard error stream: a line break, a line that
// names the thread and the source position, the message on its own line, then
// how to obtain a backtrace.
std::string fatal_report(std::string_view thread_name, unsigned long long thread_id,
                         const std::source_location& where, std::string_view message,
                         bool backtrace_follows);

// Writes the report and ends the process at once: no exit hook runs, nothing
// is flushed or saved, no dialog is shown.
[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace tavrino::shell
