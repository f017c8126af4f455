#pragma once
// Opening an address or a path with the program the system associates with
// it: a folder is shown in a file-manager window, anything else goes to the
// system's default handler.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavrino::platform {

// Hands `target` to the system. Blocks until the system has taken it
// (Windows: ShellExecuteExW has returned; Linux: xdg-open has been started).
// The error carries the system's code.
Result<> open_with_system(std::string target);

// Starts `program` with `target` as its one argument (Windows: through the
// system's shell, which finds the program as the Run box does). Blocks until
// the program has been started.
Result<> open_with_program(std::string program, std::string target);

// Shows each of `paths` (absolute paths of existing items) selected in a
// file-manager window, one window per folder that holds them.
Result<> reveal_in_file_manager(const std::vector<std::string>& paths);

// `name` (a path or a pattern for one, UTF-8) in the form in which two names
// that the system's file names do not tell apart are the same text: upper
// case on Windows, whose file names ignore case; unchanged on Linux.
std::string file_name_case_fold(std::string_view name);

// Whether `target`, read as a file-system path with links followed, names an
// existing folder. Any failure to tell counts as no folder.
bool names_folder(const std::string& target);

}  // namespace tavrino::platform
