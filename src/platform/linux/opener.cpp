// Opening with the system on Linux: xdg-open, started with an argument
// vector (no shell reads the target), hands the target to the desktop's
// default handler; for a folder, that is the desktop's file manager.
//
// xdg-open is started, not waited for: some handlers it runs stay in the
// foreground until the user closes them, and the caller is the event loop's
// thread. A thread of its own reaps the child when it ends.

#include "platform/opener.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unique_resource.hpp"

extern char** environ;

namespace tavrino::platform {
namespace {

constexpr const char* OPENER_PROGRAM = "xdg-open";

std::string error_text(int code) {
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

void destroy_file_actions(posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_destroy(actions);
}
void destroy_spawn_attributes(posix_spawnattr_t* attributes) {
    posix_spawnattr_destroy(attributes);
}
using UniqueFileActions = UniqueResource<posix_spawn_file_actions_t*, &destroy_file_actions>;
using UniqueSpawnAttributes = UniqueResource<posix_spawnattr_t*, &destroy_spawn_attributes>;

// Starts xdg-open with `argument` as its one argument. The child keeps the
// standard streams and nothing else of this process's descriptors; its
// signal mask is empty and SIGPIPE has its default action.
Result<> start_opener(std::string argument) {
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0)
        return fail(error_text(code));
    const UniqueFileActions actions_owner(&actions);
    if (int code = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        code != 0) {
        return fail(error_text(code));
    }

    posix_spawnattr_t attributes;
    if (int code = posix_spawnattr_init(&attributes); code != 0) return fail(error_text(code));
    const UniqueSpawnAttributes attributes_owner(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program(OPENER_PROGRAM);
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (int code =
            posix_spawnp(&child, OPENER_PROGRAM, &actions, &attributes, argv.data(), environ);
        code != 0) {
        return fail("could not start xdg-open: " + error_text(code));
    }
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

bool names_folder(const std::string& target) {
    struct stat facts {};
    // stat() follows links: a link to a folder names that folder.
    return !target.empty() && ::stat(target.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

Result<> open_with_system(std::string target) {
    if (!names_folder(target)) return start_opener(std::move(target));
    // A folder: its absolute path to the file manager; on any failure the
    // target as it was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(target, error);
    if (!error && !absolute.empty()) {
        if (auto shown = start_opener(absolute.string()); shown) return shown;
    }
    return start_opener(std::move(target));
}

}  // namespace tavrino::platform
