// Opening with the system on Linux: xdg-open, started with an argument
// vector (no shell reads the target), hands the target to the desktop's
// default handler; for a folder, that is the desktop's file manager. A named
// program is started the same way, with the target as its one argument.
//
// Programs are started, not waited for: some handlers stay in the
// foreground until the user closes them, and the caller is the event loop's
// thread. A thread of its own reaps each child when it ends.
//
// Items are shown selected through the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems on the session bus). Where no file
// manager answers there, xdg-open opens each folder that holds them, which
// shows the folder without selecting the item.

#include "platform/opener.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unique_resource.hpp"
#include "platform/linux/gobject_ptr.hpp"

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

// Starts `program` (looked up on PATH) with `argument` as its one argument.
// The child keeps the standard streams and nothing else of this process's
// descriptors; its signal mask is empty and SIGPIPE has its default action.
Result<> start_program(std::string program, std::string argument) {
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

    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (int code =
            posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        code != 0) {
        return fail("could not start " + program + ": " + error_text(code));
    }
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

Result<> start_opener(std::string argument) {
    return start_program(OPENER_PROGRAM, std::move(argument));
}

constexpr const char* FILE_MANAGER_NAME = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
constexpr int FILE_MANAGER_TIMEOUT_MS = 5000;

void free_error(GError* error) {
    g_error_free(error);
}
using UniqueError = UniqueResource<GError*, &free_error>;
void unref_variant(GVariant* variant) {
    g_variant_unref(variant);
}
using UniqueVariant = UniqueResource<GVariant*, &unref_variant>;

void close_connection(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}
using UniqueBusConnection = UniqueResource<GDBusConnection*, &close_connection>;

std::string error_message(const UniqueError& error) {
    return error ? error.get()->message : "unknown error";
}

// A connection of its own to the session bus, closed when the owner goes.
// (The process's shared connection would end the process if the bus went
// away; this one only fails.)
Result<UniqueBusConnection> connect_to_session_bus() {
    GError* raw_error = nullptr;
    const gtk::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    UniqueError error(raw_error);
    if (!address) return fail("no session bus: " + error_message(error));
    raw_error = nullptr;
    UniqueBusConnection bus(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error));
    error = UniqueError(raw_error);
    if (!bus) return fail("cannot reach the session bus: " + error_message(error));
    return bus;
}

// ShowItems with the items' file addresses, on the session bus.
Result<> show_items_over_bus(const std::vector<std::string>& paths) {
    auto connected = connect_to_session_bus();
    if (!connected) return std::unexpected(std::move(connected.error()));
    const UniqueBusConnection bus = std::move(*connected);
    GError* raw_error = nullptr;
    UniqueError error;

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& path : paths) {
        raw_error = nullptr;
        const gtk::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
        error = UniqueError(raw_error);
        if (!uri) {
            g_variant_builder_clear(&uris);
            return fail("no file address for " + path + ": " + error_message(error));
        }
        g_variant_builder_add(&uris, "s", uri.get());
    }
    raw_error = nullptr;
    const UniqueVariant reply(g_dbus_connection_call_sync(
        bus.get(), FILE_MANAGER_NAME, FILE_MANAGER_PATH, FILE_MANAGER_NAME, "ShowItems",
        g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, FILE_MANAGER_TIMEOUT_MS,
        nullptr, &raw_error));
    error = UniqueError(raw_error);
    if (!reply) return fail("the file manager did not show the items: " + error_message(error));
    return {};
}

}  // namespace

Result<> open_with_program(std::string program, std::string target) {
    if (program.empty()) return fail("no program named");
    return start_program(std::move(program), std::move(target));
}

Result<> reveal_in_file_manager(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    if (show_items_over_bus(paths)) return {};
    // Each folder once, in the order of the items.
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = path;
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    Result<> outcome;
    for (std::string& folder : folders) {
        auto opened = start_opener(std::move(folder));
        if (!opened && outcome) outcome = std::move(opened);
    }
    return outcome;
}

std::string file_name_case_fold(std::string_view name) {
    return std::string(name);
}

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
