// Process services on Win32.

#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/system_symbols.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform {
namespace {

using windows::describe_last_error;
using windows::system_symbols;
using windows::to_utf8;
using windows::to_wide;

// Set by name_main_thread and by run_thread_and_wait for the threads they
// name; other threads have no name.
thread_local std::string t_thread_name;

// The name goes into t_thread_name first, so current_thread_name works even where
// SetThreadDescription is missing. The system's copy is an extra for debuggers and similar tools,
// and its result is ignored.
void name_calling_thread(const char* name) {
    t_thread_name = name;
    if (auto set_description = system_symbols().set_thread_description) {
        set_description(::GetCurrentThread(), to_wide(name).c_str());
    }
}

// Carries both values through the single pointer that CreateThread passes on. `name` is borrowed,
// so it must stay valid until the new thread has copied it into t_thread_name.
struct ThreadStart {
    const char* name;
    std::function<void()> body;
};

// Borrows the ThreadStart, which run_thread_and_wait keeps owning, so it must not be deleted here.
// The name is set before the body runs, so the body can already rely on it.
DWORD WINAPI thread_entry(void* parameter) {
    auto* start = static_cast<ThreadStart*>(parameter);
    name_calling_thread(start->name);
    start->body();
    return 0;
}

// GetModuleFileNameW truncates silently; a full buffer means "try larger".
std::optional<std::wstring> module_file_name(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A truncated name gives a length equal to the buffer size, a complete one something
        // smaller. A path of 300 characters fills the first 260, the buffer grows to 520, and the
        // second call returns 300.
        const DWORD length =
            ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Doubling from 260 ends at 33280: if that buffer is filled too, the search gives up
        // instead of growing for ever.
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share".
std::wstring strip_verbatim_prefix(std::wstring path) {
    constexpr std::wstring_view unc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view verbatim = L"\\\\?\\";
    // The UNC form has to be tested first, because it also starts with the shorter prefix; the
    // other order would leave "UNC\server\share".
    if (path.starts_with(unc)) return L"\\\\" + path.substr(unc.size());
    if (path.starts_with(verbatim)) return path.substr(verbatim.size());
    return path;
}

std::optional<std::filesystem::path> find_executable_path() {
    auto name = module_file_name(nullptr);
    if (!name) return std::nullopt;
    // Opened only so that the system can resolve the final path, links included. Access 0 asks for
    // neither reading nor writing, and full sharing leaves other users of the file undisturbed.
    // Failures from here on fall back to the name the module lookup gave.
    const windows::unique_handle file = windows::own_file_handle(
        ::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::filesystem::path(*name);
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(),
                                                         static_cast<DWORD>(resolved.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::filesystem::path(*name);
        // On success the length leaves out the terminating zero, so it is below the buffer size. A
        // path of 300 characters first returns 301, which becomes the new size, and then 300.
        if (length < resolved.size()) {
            resolved.resize(length);
            return std::filesystem::path(strip_verbatim_prefix(std::move(resolved)));
        }
        resolved.resize(length);  // length counts the terminating zero here
    }
}

// Recorded by the process's initialisers, before main.
const std::optional<std::filesystem::path> g_executable_path = find_executable_path();

}  // namespace

void name_main_thread() {
    name_calling_thread("main");
}

std::string current_thread_name() {
    return t_thread_name.empty() ? std::string("<unnamed>") : t_thread_name;
}

std::uint64_t current_thread_id() {
    return ::GetCurrentThreadId();
}

Result<> run_thread_and_wait(const char* name, std::size_t stack_reserve,
                             std::function<void()> body) {
    // The thread gets only a raw pointer to this object. The wait below keeps it alive while the
    // body runs.
    auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
    DWORD thread_id = 0;
    // With STACK_SIZE_PARAM_IS_A_RESERVATION the size is the address space reserved for the stack;
    // without it, it would be the amount committed at the start.
    const windows::unique_handle thread(
        ::CreateThread(nullptr, stack_reserve, thread_entry, start.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, &thread_id));
    if (!thread) return fail(describe_last_error());
    if (::WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) {
        return fail(describe_last_error());
    }
    return {};
}

void write_stderr(std::string_view text) {
    const HANDLE error_stream = ::GetStdHandle(STD_ERROR_HANDLE);
    // A GUI program without a redirected or inherited stream has none.
    if (error_stream == nullptr || error_stream == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so long text goes out in pieces of at most 1 MiB. After a
        // short write the loop goes on from the first unwritten byte.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        // Stopping on zero bytes as well keeps the loop from spinning on a stream that accepts
        // nothing.
        if (!::WriteFile(error_stream, text.data(), chunk, &written, nullptr) || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

void write_backtrace() {
    void* frames[62] = {};
    // Skipping one frame leaves this function out, so the list begins at its caller.
    const USHORT count = ::RtlCaptureStackBackTrace(1, 62, frames, nullptr);
    // The heading is the fatal report's own last line.
    std::string report;
    // A zero return address ends the chain; what follows it is not a frame
    // (and a null address would name the executable).
    for (USHORT i = 0; i < count && frames[i] != nullptr; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%4u: 0x%016llx", static_cast<unsigned>(i),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i])));
        report += line;
        HMODULE module = nullptr;
        // UNCHANGED_REFCOUNT means that there is no module reference to give back. An address
        // outside every module keeps its line, with the number alone.
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(frames[i]), &module)) {
            if (auto path = module_file_name(module)) {
                // A module handle is the module's load address, so the offset stays comparable
                // between runs that load it elsewhere. Address 0x7ff612341234 in a module at
                // 0x7ff612340000 prints as +0x1234.
                const auto offset = reinterpret_cast<std::uintptr_t>(frames[i]) -
                                    reinterpret_cast<std::uintptr_t>(module);
                std::snprintf(line, sizeof line, "+0x%llx",
                              static_cast<unsigned long long>(offset));
                report += ' ';
                report += to_utf8(std::filesystem::path(*path).filename().native());
                report += line;
            }
        }
        report += '\n';
    }
    write_stderr(report);
}

void fast_fail() {
    // The fast-fail interrupt with FAST_FAIL_FATAL_APP_EXIT (7) in ecx: the
    // system ends the process at once with STATUS_STACK_BUFFER_OVERRUN.
    __asm__ volatile("int $0x29" : : "c"(7) : "memory");
    // Not reached where the system offers the mechanism.
    ::TerminateProcess(::GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_unreachable();
}

void exit_process(int code) {
    // ExitProcess does not go through the C run time's exit(), so buffered output is flushed by
    // hand first.
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(code));
}

Result<> fill_random(std::span<std::byte> out) {
    auto* data = reinterpret_cast<PUCHAR>(out.data());
    if (auto process_prng = system_symbols().process_prng) {
        // Documented never to fail.
        process_prng(data, out.size());
        return {};
    }
    // Systems without bcryptprimitives.dll's entry (Wine 8, Windows before 10).
    const auto gen_random = windows::bcrypt_gen_random();
    if (gen_random == nullptr) return fail("the system's random source is missing (bcrypt.dll)");
    constexpr ULONG USE_SYSTEM_PREFERRED_RNG = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
    std::size_t done = 0;
    while (done < out.size()) {
        // The size parameter is a ULONG, unlike ProcessPrng's SIZE_T, hence pieces of at most 1
        // GiB. An empty span skips the loop and succeeds.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
        const LONG status = gen_random(nullptr, data + done, chunk, USE_SYSTEM_PREFERRED_RNG);
        // An NTSTATUS is negative for errors. Earlier pieces may already be filled by then, so the
        // caller must not use `out` after a failure.
        if (status < 0) {
            char text[80];
            std::snprintf(text, sizeof text, "the system's random source failed (status 0x%08lX)",
                          static_cast<unsigned long>(status));
            return fail(text);
        }
        done += chunk;
    }
    return {};
}

std::optional<std::string> get_environment(const char* name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        // Zero means either a missing variable or an empty one, and only the last error tells them
        // apart. It is cleared before each call so that an older code cannot be mistaken for the
        // answer.
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // A value of 63 characters fits the first buffer. One of 64 returns 65, and the retry with
        // that size returns 64. It is a loop because the value may grow between two calls.
        if (length < value.size()) {
            value.resize(length);
            return to_utf8(value);
        }
        value.resize(length);  // the size needed, terminating zero included
    }
}

Result<> set_environment(const char* name, const std::string& value) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_value = to_wide(value);
    if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) {
        return fail(describe_last_error());
    }
    // The C run time keeps a copy of its own for getenv; keep it the same.
    // An empty value would remove the variable there, so it is left alone.
    if (!wide_value.empty()) ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
    return {};
}

std::optional<std::filesystem::path> executable_path() {
    return g_executable_path;
}

}  // namespace tavrino::platform
