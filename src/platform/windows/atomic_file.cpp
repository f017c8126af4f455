// Whole files on Windows: ReadFile of disk files only, and a new file beside
// the old one that MoveFileExW puts in its place.
//
// A temporary file (named as platform/temporary_names.hpp says) is open
// without FILE_SHARE_DELETE while its save writes it, so a later save's
// DeleteFileW removes only those no save holds: the leftovers of a process
// that ended in the middle.

#include "platform/atomic_file.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <source_location>

#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/temporary_names.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"

namespace tavrino::platform {
namespace {

namespace fs = std::filesystem;
using windows::describe_last_error;
using windows::describe_system_error;
using windows::own_file_handle;
using windows::unique_handle;

void close_find(HANDLE h) noexcept {
    ::FindClose(h);
}
using unique_find = UniqueResource<HANDLE, close_find>;

// FindFirstFileExW reports failure with INVALID_HANDLE_VALUE rather than null.
unique_find own_find_handle(HANDLE h) noexcept {
    return unique_find(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// New names tried when one is taken (never, in practice: 64 random bits).
constexpr int NAME_ATTEMPTS = 8;
// The attributes a replacement carries over; the others are the system's
// (compression, encryption, sparse) or refused (read-only).
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::unexpected<Error> system_failure(
    const std::string& what, std::source_location where = std::source_location::current()) {
    return fail(what + ": " + describe_last_error(), where);
}

std::unexpected<Error> system_failure(
    const std::string& what, DWORD code,
    std::source_location where = std::source_location::current()) {
    return fail(what + ": " + describe_system_error(code), where);
}

// Whether the open file is a file on a disk (not a pipe, a device or a folder).
bool is_disk_file(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file an in-place write would write, and what its replacement keeps.
struct Target {
    fs::path path;
    std::optional<DWORD> attributes;  // nothing: a new file
};

// The path of the open file with every link resolved.
Result<fs::path> final_path(HANDLE file, const fs::path& named,
                            std::source_location where = std::source_location::current()) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return system_failure("cannot resolve " + path_to_utf8(named), where);
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.resize(length);
    }
}

// Nothing kept for a file that does not exist yet; an error for one that
// must not be replaced: not a disk file, read-only, or one an in-place write
// could not open.
Result<Target> target_of(const fs::path& file,
                         std::source_location where = std::source_location::current()) {
    const unique_handle existing =
        own_file_handle(::CreateFileW(file.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return Target{file, std::nullopt};
        return system_failure("cannot write " + path_to_utf8(file), code, where);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_disk_file(existing.get(), info))
        return fail(path_to_utf8(file) + " is not a regular file", where);
    // Also where the system let the open through (a privileged user).
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return system_failure("cannot write " + path_to_utf8(file), ERROR_ACCESS_DENIED, where);
    auto path = final_path(existing.get(), file, where);
    if (!path) return std::unexpected(std::move(path.error()));
    return Target{std::move(*path), info.dwFileAttributes & KEPT_ATTRIBUTES};
}

// Removes the temporary files of `target` that no save holds open.
void remove_leftovers(const fs::path& target) {
    const std::string target_name = path_to_utf8(target.filename());
    fs::path pattern = target;
    pattern += path_from_utf8(TEMPORARY_MARK);
    pattern += L"*";
    WIN32_FIND_DATAW found{};
    const unique_find search = own_find_handle(::FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
            continue;
        }
        const fs::path name(found.cFileName);
        if (!is_temporary_name(path_to_utf8(name), target_name)) continue;
        // Refused while a save holds it open.
        ::DeleteFileW((target.parent_path() / name).c_str());
    } while (::FindNextFileW(search.get(), &found));
}

struct Temporary {
    unique_handle file;
    fs::path path;
};

// A new file beside `target`, created by this call.
Result<Temporary> create_temporary(const Target& target,
                                   std::source_location where = std::source_location::current()) {
    const DWORD attributes =
        target.attributes && *target.attributes != 0 ? *target.attributes : FILE_ATTRIBUTE_NORMAL;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::array<std::byte, TEMPORARY_RANDOM_BYTES> random{};
        if (auto filled = fill_random(random); !filled)
            return fail("no name for a temporary file: " + filled.error().text, where);
        fs::path name = target.path;
        name += path_from_utf8(temporary_suffix(random));
        unique_handle file = own_file_handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                                                           CREATE_NEW, attributes, nullptr));
        if (file) return Temporary{std::move(file), std::move(name)};
        code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            return system_failure("cannot create " + path_to_utf8(name), code, where);
    }
    return system_failure("cannot create a temporary file beside " + path_to_utf8(target.path),
                          code, where);
}

Result<> write_and_flush(HANDLE file, std::string_view bytes,
                         std::source_location where = std::source_location::current()) {
    while (!bytes.empty()) {
        constexpr std::size_t CHUNK = 1u << 30;
        const auto count = static_cast<DWORD>(std::min(bytes.size(), CHUNK));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), count, &written, nullptr))
            return system_failure("cannot write the file", where);
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file)) return system_failure("cannot flush the file", where);
    return {};
}

}  // namespace

Result<std::string> read_whole_file(const fs::path& path, std::size_t max_size) {
    const unique_handle file = own_file_handle(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return system_failure("cannot open " + path_to_utf8(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_disk_file(file.get(), info)) return fail(path_to_utf8(path) + " is not a regular file");
    const auto too_large = [&] {
        return fail(path_to_utf8(path) + " is larger than " + std::to_string(max_size) + " bytes");
    };
    const ULONGLONG size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > max_size) return too_large();

    // One byte more than the bound tells a file that grew past it.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t count = 0;
    for (;;) {
        if (count == bytes.size()) {
            if (count > max_size) return too_large();
            bytes.resize(std::min(bytes.size() * 2, max_size + 1));
        }
        const auto wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - count, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + count, wanted, &got, nullptr))
            return system_failure("cannot read " + path_to_utf8(path));
        if (got == 0) break;
        count += got;
    }
    if (count > max_size) return too_large();
    bytes.resize(count);
    return bytes;
}

Result<> replace_file_atomically(const fs::path& file, std::string_view bytes) {
    auto target = target_of(file);
    if (!target) return std::unexpected(std::move(target.error()));
    remove_leftovers(target->path);
    auto temporary = create_temporary(*target);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    auto written = write_and_flush(temporary->file.get(), bytes);
    temporary->file.reset();
    if (written && !::MoveFileExW(temporary->path.c_str(), target->path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = system_failure("cannot replace " + path_to_utf8(target->path));
    }
    // Ours: created by this call.
    if (!written) ::DeleteFileW(temporary->path.c_str());
    return written;
}

}  // namespace tavrino::platform
