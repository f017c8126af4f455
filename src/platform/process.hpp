#pragma once
// Process-wide services of the operating system: threads, the error stream,
// the abrupt stop, the environment and the system's random source.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::platform {

// Names the calling thread "main" (also as the system's thread description
// on Windows; on Linux the system's name of the main thread is the process's
// name and is left alone). Called once, first thing in main.
void name_main_thread();

// The calling thread's name ("main", "context", ...) and the system's number
// for it.
std::string current_thread_name();
std::uint64_t current_thread_id();

// Starts one thread with `name` and a stack of `stack_reserve` bytes (a
// reservation, not committed up front), runs `body` on it and waits for it
// to end. The error carries the system's description when it cannot start.
Result<> run_thread_and_wait(const char* name, std::size_t stack_reserve,
                             std::function<void()> body);

// Writes the bytes to the standard error stream, unbuffered.
void write_stderr(std::string_view text);

// Writes a backtrace of the calling thread to the standard error stream: the
// frames, one a line, without a heading (the fatal report ends with it).
void write_backtrace();

// Ends the process at once: no exit handler runs, nothing is flushed.
// Windows: fast-fail with code 7; elsewhere abort().
[[noreturn]] void fast_fail();

// Flushes standard output and ends the process with `code`, ending every
// other thread with it.
[[noreturn]] void exit_process(int code);

// Fills `out` from the system's random source.
Result<> fill_random(std::span<std::byte> out);

std::optional<std::string> get_environment(const char* name);
Result<> set_environment(const char* name, const std::string& value);

// Full path of the running executable with links resolved, recorded before
// main; nothing when the system could not tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace tavrino::platform
