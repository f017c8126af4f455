/*
 * Composes a process's last message, writes it and ends the process. The backtrace setting is read
 * once, so the report's closing line agrees with what follows it.
 */
#include "shell/fatal_stop.hpp"

#include "platform/process.hpp"

namespace tavrino::shell {

std::string fatal_report(std::string_view thread_name, unsigned long long thread_id,
                         const std::source_location& where, std::string_view message,
                         bool backtrace_follows) {
    // The leading line break separates the report from a half-written line already on the stream.
    std::string report = "\nthread '";
    report += thread_name;
    report += "' (";
    report += std::to_string(thread_id);
    report += ") stopped at ";
    report += where.file_name();
    report += ':';
    report += std::to_string(where.line());
    report += ':';
    report += std::to_string(where.column());
    report += ":\n";
    report += message;
    report += '\n';
    if (backtrace_follows) {
        report += "stack backtrace:\n";
    } else {
        report += "note: run with `";
        report += BACKTRACE_SETTING;
        report += "=1` in the environment to print a backtrace\n";
    }
    return report;
}

void fatal_stop(std::string_view message, std::source_location where) {
    const auto setting = platform::get_environment(BACKTRACE_SETTING);
    // Only the exact text "1" counts; "true" behaves like an unset variable.
    const bool backtrace = setting && *setting == "1";
    platform::write_stderr(fatal_report(platform::current_thread_name(),
                                        platform::current_thread_id(), where, message, backtrace));
    // Follows the report because the heading "stack backtrace:" is the report's last line.
    if (backtrace) platform::write_backtrace();
    platform::fast_fail();
}

}  // namespace tavrino::shell
