// Whole files on Linux: POSIX reads of regular files only, and write + fsync +
// rename of a temporary file beside the target.
//
// A temporary file (named as platform/temporary_names.hpp says) is held
// under an exclusive flock() by the save that made it, from its creation
// until it is renamed or removed. A later save removes every such file it
// can lock: a save in progress holds its lock, a killed one lost it with its
// process.

#include "platform/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <system_error>

#include "base/unique_resource.hpp"
#include "platform/process.hpp"
#include "platform/temporary_names.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;

void close_descriptor(int descriptor) {
    ::close(descriptor);
}
using UniqueDescriptor = UniqueResource<int, close_descriptor, -1>;

void close_folder(DIR* folder) {
    ::closedir(folder);
}
using UniqueFolder = UniqueResource<DIR*, close_folder>;

// Links followed on the way to the file; the kernel's own limit.
constexpr int MAX_LINKS = 40;
// New names tried when one is taken (never, in practice: 64 random bits).
constexpr int NAME_ATTEMPTS = 8;

std::unexpected<Error> system_failure(
    const std::string& what, int code,
    std::source_location where = std::source_location::current()) {
    return fail(what + ": " + std::generic_category().message(code) + " (os error " +
                    std::to_string(code) + ")",
                where);
}

std::unexpected<Error> refusal(const std::string& what,
                               std::source_location where = std::source_location::current()) {
    return fail(what, where);
}

Result<fs::path> temporary_name(const fs::path& target,
                                std::source_location where = std::source_location::current()) {
    std::array<std::byte, TEMPORARY_RANDOM_BYTES> random{};
    if (auto filled = fill_random(random); !filled)
        return refusal("no name for a temporary file: " + filled.error().text, where);
    fs::path name = target;
    name += temporary_suffix(random);
    return name;
}

// The file an in-place write of `file` would write: symbolic links followed
// to their end, which may not exist yet.
Result<fs::path> follow_links(fs::path file,
                              std::source_location where = std::source_location::current()) {
    for (int followed = 0; followed <= MAX_LINKS; ++followed) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (errno == ENOENT) return file;
            return system_failure("cannot look at " + file.string(), errno, where);
        }
        if (!S_ISLNK(info.st_mode)) return file;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
        if (length < 0)
            return system_failure("cannot read the link " + file.string(), errno, where);
        if (static_cast<std::size_t>(length) >= target.size())
            return refusal("the link " + file.string() + " changed while it was read", where);
        target.resize(static_cast<std::size_t>(length));
        const fs::path next(target);
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return system_failure("cannot follow " + file.string(), ELOOP, where);
}

// What an existing file has that its replacement must keep.
struct Kept {
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// Nothing for a file that does not exist yet; an error for one that must not
// be replaced: not a regular file, made read-only (or unreadable) by its
// owner, or one an in-place write could not open.
Result<std::optional<Kept>> what_to_keep(
    const fs::path& file, std::source_location where = std::source_location::current()) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return system_failure("cannot look at " + file.string(), errno, where);
    }
    if (!S_ISREG(info.st_mode)) return refusal(file.string() + " is not a regular file", where);
    // Without the owner's write permission the user does not want it changed,
    // whoever runs the program.
    if ((info.st_mode & S_IWUSR) == 0)
        return system_failure("cannot write " + file.string(), EACCES, where);
    UniqueDescriptor probe(::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!probe) return system_failure("cannot write " + file.string(), errno, where);
    return Kept{static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

// Removes the temporary files of `target` that no save holds: left by a
// process that ended in the middle of its save.
void remove_leftovers(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string target_name = target.filename().string();
    const UniqueDescriptor folder_descriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_descriptor) return;
    const int duplicate = ::fcntl(folder_descriptor.get(), F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return;
    const UniqueFolder entries(::fdopendir(duplicate));
    if (!entries) {
        ::close(duplicate);
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name, target_name)) continue;
        const UniqueDescriptor leftover(
            ::openat(folder_descriptor.get(), entry->d_name,
                     O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        if (!leftover) continue;
        struct stat opened {};
        if (::fstat(leftover.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::geteuid()) {
            continue;
        }
        if (::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save in progress
        // Still the file the name gives, now that it is ours to remove.
        struct stat named {};
        if (::fstatat(folder_descriptor.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlinkat(folder_descriptor.get(), entry->d_name, 0);
        }
    }
}

struct Temporary {
    UniqueDescriptor descriptor;
    fs::path path;
};

// A new file beside `target`, created by this call and locked by it.
Result<Temporary> create_temporary(const fs::path& target, bool private_mode,
                                   std::source_location where = std::source_location::current()) {
    int code = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        auto name = temporary_name(target, where);
        if (!name) return std::unexpected(std::move(name.error()));
        // A new file gets what an in-place write of a new file would give it
        // (0666 less the umask); one that replaces a file starts private and
        // gets that file's mode before it is moved.
        UniqueDescriptor descriptor(::open(name->c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                           private_mode ? 0600 : 0666));
        if (!descriptor) {
            code = errno;
            if (code == EEXIST) continue;
            return system_failure("cannot create " + name->string(), code, where);
        }
        // A cleaner that took the lock first removes the file: take another.
        struct stat info {};
        if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(descriptor.get(), &info) != 0 || info.st_nlink == 0) {
            continue;
        }
        return Temporary{std::move(descriptor), std::move(*name)};
    }
    return system_failure("cannot create a temporary file beside " + target.string(), code, where);
}

Result<> write_all(int descriptor, std::string_view bytes,
                   std::source_location where = std::source_location::current()) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot write the file", errno, where);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<> fill_temporary(const Temporary& temporary, std::string_view bytes,
                        const std::optional<Kept>& kept,
                        std::source_location where = std::source_location::current()) {
    const int descriptor = temporary.descriptor.get();
    if (auto written = write_all(descriptor, bytes, where); !written) return written;
    if (kept) {
        // The owner first (only a privileged process may give a file away;
        // the group is kept where the user is a member), then the mode,
        // which a change of owner would clear the set-id bits of.
        if (kept->owner != ::geteuid() || kept->group != ::getegid())
            (void)::fchown(descriptor, kept->owner, kept->group);
        if (::fchmod(descriptor, kept->mode) != 0)
            return system_failure("cannot keep the file's permissions", errno, where);
    }
    if (::fsync(descriptor) != 0) return system_failure("cannot flush the file", errno, where);
    return {};
}

}  // namespace

Result<std::string> read_whole_file(const fs::path& file, std::size_t max_size) {
    // A FIFO or a device is refused before it is opened: opening one can
    // wait, or act on the device.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return system_failure("cannot open " + file.string(), errno);
    if (!S_ISREG(info.st_mode)) return refusal(file.string() + " is not a regular file");
    const UniqueDescriptor descriptor(
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor) return system_failure("cannot open " + file.string(), errno);
    if (::fstat(descriptor.get(), &info) != 0)
        return system_failure("cannot read " + file.string(), errno);
    if (!S_ISREG(info.st_mode)) return refusal(file.string() + " is not a regular file");
    const auto too_large = [&] {
        return refusal(file.string() + " is larger than " + std::to_string(max_size) + " bytes");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > max_size) return too_large();

    // One byte more than the bound tells a file that grew past it; the bound
    // with that byte stays within what a string holds (and what a size_t
    // counts, for the largest bound).
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const std::size_t limit = std::min(max_size, bytes.max_size() - 1) + 1;
    std::size_t count = 0;
    for (;;) {
        if (count == bytes.size()) {
            if (count > max_size) return too_large();
            bytes.resize(std::min(bytes.size() * 2, limit));
        }
        const ssize_t got = ::read(descriptor.get(), bytes.data() + count, bytes.size() - count);
        if (got < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot read " + file.string(), errno);
        }
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    if (count > max_size) return too_large();
    bytes.resize(count);
    return bytes;
}

Result<> replace_file_atomically(const fs::path& file, std::string_view bytes) {
    auto target = follow_links(file);
    if (!target) return std::unexpected(std::move(target.error()));
    auto kept = what_to_keep(*target);
    if (!kept) return std::unexpected(std::move(kept.error()));
    remove_leftovers(*target);

    auto temporary = create_temporary(*target, kept->has_value());
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    auto written = fill_temporary(*temporary, bytes, *kept);
    if (written && ::rename(temporary->path.c_str(), target->c_str()) != 0)
        written = system_failure("cannot replace " + target->string(), errno);
    if (!written) {
        // Ours: created by this call and locked by it since.
        ::unlink(temporary->path.c_str());
        return written;
    }
    temporary->descriptor.reset();  // its lock with it, the file being in place
    // The rename itself reaches the disk with the folder's entry.
    const fs::path folder = target->has_parent_path() ? target->parent_path() : ".";
    if (const UniqueDescriptor directory(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory) {
        ::fsync(directory.get());
    }
    return {};
}

}  // namespace tavrino::platform
