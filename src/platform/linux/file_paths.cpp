/*
 * Makes paths absolute, tests whether they exist and resolves them through the system's own calls,
 * with failures told in the result.
 */
#include "platform/file_paths.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace tavrino::platform {
namespace {

std::string system_message(int code) {
    return std::strerror(code);  // NOLINT(concurrency-mt-unsafe): messages are constant
}

}  // namespace

Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
    if (path.is_absolute()) return path;
    // The buffer doubles while the folder's name does not fit, for example from 4096 to 8192
    // bytes; other errors end the attempt.
    std::string folder(PATH_MAX, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return fail("cannot read the current folder: " + system_message(errno));
        folder.resize(folder.size() * 2);
    }
    // Cuts the unused zero bytes, which would otherwise become part of the path.
    folder.resize(std::strlen(folder.c_str()));
    return std::filesystem::path(folder) / path;
}

// A link whose target is gone is missing when links are followed and present when they are not.
// ENOTDIR also means missing, as for "a/b" where "a" is a plain file; a refusal such as EACCES
// proves nothing either way.
PathPresence path_presence(const std::filesystem::path& path, bool follow_links) {
    struct stat info {};
    const int done = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (done == 0) return PathPresence::present;
    return errno == ENOENT || errno == ENOTDIR ? PathPresence::missing : PathPresence::unknown;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (!resolved) return fail("cannot resolve " + path.string() + ": " + system_message(errno));
    return std::filesystem::path(resolved.get());
}

}  // namespace tavrino::platform
