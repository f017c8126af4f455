// Whole files on Linux: POSIX reads, and write + fsync + rename.

#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "base/unique_resource.hpp"

namespace tavrino::platform {
namespace {

void close_descriptor(int descriptor) {
    ::close(descriptor);
}
using UniqueDescriptor = UniqueResource<int, close_descriptor, -1>;

std::unexpected<Error> system_failure(const std::string& what, int code) {
    return fail(what + ": " + std::generic_category().message(code) + " (os error " +
                std::to_string(code) + ")");
}

// A name in the file's folder that no other save of this or another process
// is using.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path name = file;
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return name;
}

Result<> write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot write the file", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<> write_and_sync(const std::filesystem::path& path, std::string_view bytes) {
    UniqueDescriptor descriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!descriptor) return system_failure("cannot create " + path.string(), errno);
    if (auto written = write_all(descriptor.get(), bytes); !written) return written;
    if (::fsync(descriptor.get()) != 0) return system_failure("cannot flush the file", errno);
    if (::close(descriptor.release()) != 0) return system_failure("cannot close the file", errno);
    return {};
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    UniqueDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor) return system_failure("cannot open " + file.string(), errno);
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot read " + file.string(), errno);
        }
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

Result<> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_beside(file);
    auto written = write_and_sync(temporary, bytes);
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0)
        written = system_failure("cannot replace " + file.string(), errno);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder's entry.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (UniqueDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory) {
        ::fsync(directory.get());
    }
    return {};
}

}  // namespace tavrino::platform
