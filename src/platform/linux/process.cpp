// Process services on Linux: POSIX threads, the error stream, abort() as the
// abrupt stop and getrandom() as the random source.

#include "platform/process.hpp"

#include "base/unique_resource.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace tavrino::platform {
namespace {

// Linux limits a thread name to 15 bytes plus the terminating zero.
constexpr std::size_t THREAD_NAME_CAPACITY = 16;

// The system's description of an error number, with the number.
std::string error_text(int code) {
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::optional<std::filesystem::path> read_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

// Recorded by a process initialiser, before main runs.
const std::optional<std::filesystem::path> EXECUTABLE_PATH = read_executable_path();

// The name the main thread goes by in reports. The system's name of the main
// thread is the process's own (/proc/PID/comm, what ps and pgrep show, and
// what threads started later inherit), so it is left as the program's.
thread_local const char* own_thread_name = nullptr;

void set_thread_name(const char* name) {
    std::array<char, THREAD_NAME_CAPACITY> truncated{};
    std::strncpy(truncated.data(), name, truncated.size() - 1);
    pthread_setname_np(pthread_self(), truncated.data());
}

struct ThreadStart {
    const char* name;
    std::function<void()> body;
};

void* thread_entry(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    set_thread_name(start->name);
    start->body();
    return nullptr;
}

void destroy_attributes(pthread_attr_t* attributes) {
    pthread_attr_destroy(attributes);
}
using UniqueThreadAttributes = UniqueResource<pthread_attr_t*, &destroy_attributes>;

}  // namespace

void name_main_thread() {
    own_thread_name = "main";
}

std::string current_thread_name() {
    if (own_thread_name != nullptr) return own_thread_name;
    std::array<char, THREAD_NAME_CAPACITY> name{};
    if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return {};
    return name.data();
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(gettid());
}

Result<> run_thread_and_wait(const char* name, std::size_t stack_reserve,
                             std::function<void()> body) {
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes); code != 0) return fail(error_text(code));
    UniqueThreadAttributes attributes_owner(&attributes);
    // The stack is mapped, not committed: pages are backed only when touched.
    if (int code = pthread_attr_setstacksize(&attributes, stack_reserve); code != 0) {
        return fail(error_text(code));
    }
    ThreadStart start{name, std::move(body)};
    pthread_t thread;
    if (int code = pthread_create(&thread, &attributes, &thread_entry, &start); code != 0) {
        return fail(error_text(code));
    }
    if (int code = pthread_join(thread, nullptr); code != 0) return fail(error_text(code));
    return {};
}

void write_stderr(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void write_backtrace() {
    constexpr int MAX_FRAMES = 128;
    std::array<void*, MAX_FRAMES> frames{};
    int count = backtrace(frames.data(), MAX_FRAMES);
    backtrace_symbols_fd(frames.data(), count, STDERR_FILENO);
}

void fast_fail() {
    std::abort();
}

void exit_process(int code) {
    std::fflush(stdout);
    _exit(code);
}

Result<> fill_random(std::span<std::byte> out) {
    while (!out.empty()) {
        ssize_t got = getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("getrandom: " + error_text(errno));
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

std::optional<std::string> get_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Result<> set_environment(const char* name, const std::string& value) {
    if (::setenv(name, value.c_str(), 1) != 0) return fail(error_text(errno));
    return {};
}

std::optional<std::filesystem::path> executable_path() {
    return EXECUTABLE_PATH;
}

}  // namespace tavrino::platform
