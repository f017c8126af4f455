#pragma once
// The text of the source line that a std::source_location names: tests of
// where an error was made read the line it points at. The build records
// file names relative to the project's folder (TAVRINO_SOURCE_DIR, which
// every unit test is given).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>

namespace tavrino::testing {

inline std::string source_line(const std::source_location& where) {
    std::filesystem::path name(where.file_name());
    if (name.is_relative()) name = std::filesystem::path(TAVRINO_SOURCE_DIR) / name;
    std::ifstream file(name);
    std::string line;
    for (std::uint_least32_t n = 0; n < where.line(); ++n) {
        if (!std::getline(file, line)) {
            return "<no line " + std::to_string(where.line()) + " in " + where.file_name() + ">";
        }
    }
    return line;
}

}  // namespace tavrino::testing
