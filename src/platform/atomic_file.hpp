#pragma once
// Whole files: read at once, and replaced so that a reader sees either the
// old content or the new, never a part.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::platform {

// The file's bytes; an error when it is missing or cannot be read.
Result<std::string> read_whole_file(const std::filesystem::path& file);

// Writes `bytes` to a new file in the same folder, flushes it to the disk and
// moves it over `file` in one step. On failure `file` keeps its previous
// content and the temporary file is removed. The folder must exist.
Result<> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tavrino::platform
