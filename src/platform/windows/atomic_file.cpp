// Whole files on Windows: ReadFile, and a new file beside the old one that
// MoveFileExW puts in its place.

#include "platform/atomic_file.hpp"

#include <windows.h>

#include <atomic>

#include "platform/folders.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"

namespace tavrino::platform {
namespace {

using windows::describe_last_error;
using windows::own_file_handle;
using windows::unique_handle;

std::unexpected<Error> system_failure(const std::string& what) {
    return fail(what + ": " + describe_last_error());
}

// A name in the file's folder that no other save of this or another process
// is using.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path name = file;
    name += L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    return name;
}

Result<> write_and_flush(const std::filesystem::path& path, std::string_view bytes) {
    const unique_handle file = own_file_handle(::CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return system_failure("cannot create " + path_to_utf8(path));
    while (!bytes.empty()) {
        constexpr std::size_t CHUNK = 1u << 30;
        const auto count = static_cast<DWORD>(bytes.size() < CHUNK ? bytes.size() : CHUNK);
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), count, &written, nullptr))
            return system_failure("cannot write the file");
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get())) return system_failure("cannot flush the file");
    return {};
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    const unique_handle file = own_file_handle(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return system_failure("cannot open " + path_to_utf8(path));
    std::string bytes;
    char buffer[8192];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr))
            return system_failure("cannot read " + path_to_utf8(path));
        if (count == 0) return bytes;
        bytes.append(buffer, count);
    }
}

Result<> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_beside(file);
    auto written = write_and_flush(temporary, bytes);
    if (written && !::MoveFileExW(temporary.c_str(), file.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = system_failure("cannot replace " + path_to_utf8(file));
    }
    if (!written) ::DeleteFileW(temporary.c_str());
    return written;
}

}  // namespace tavrino::platform
