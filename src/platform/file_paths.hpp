#pragma once
// Paths looked up as the system sees them, by the system's own calls: the
// standard library's file-system operations bring its whole locale machinery
// into the Windows executable.

#include <filesystem>

#include "base/error.hpp"

namespace tavrino::platform {

enum class PathPresence {
    missing,  // neither the path nor a folder on the way exists
    present,
    unknown,  // the system could not tell (a loop of links, no access)
};

// The path made absolute against the current folder (Windows: as
// GetFullPathNameW makes it, with "." and ".." resolved).
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path);

// Whether the path exists: its target when `follow_links`, else the path
// itself (a link as the link).
PathPresence path_presence(const std::filesystem::path& path, bool follow_links);

// The existing path with every link followed and "." and ".." resolved.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace tavrino::platform
