#pragma once
// Whole files: read at once, and replaced so that a reader sees either the
// old content or the new, never a part.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::platform {

// The bytes of the regular file at `file` (a symbolic link is followed only
// to a regular file); an error when it is missing, unreadable, anything else
// than a regular file (a FIFO, a device or a socket is never opened for
// reading, so the call never waits), or larger than `max_size` bytes.
Result<std::string> read_whole_file(const std::filesystem::path& file, std::size_t max_size);

// Replaces the file's content with `bytes` as an in-place rewrite would
// leave it, but in one step: the bytes go to a new file beside it, which is
// flushed to the disk and moved over it. A symbolic link is followed and its
// target replaced. An existing file keeps its permissions (on Windows its
// attributes); one its owner made read-only (or unreadable), or that is not a
// regular file, is not replaced and the call fails. On any failure the file
// keeps its previous content and no new file is left. Temporary files that
// earlier saves left behind (a process killed in the middle) are removed.
// The folder must exist.
Result<> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tavrino::platform
