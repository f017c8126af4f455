// The window-state file reader on any bytes: it never crashes, and what it
// reads the writer writes as text that reads back as the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/extensions/window_state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto records = tavrino::shell::parse_window_state_file(text);
    if (!records) return 0;
    const std::string written = tavrino::shell::format_window_state_file(*records);
    auto again = tavrino::shell::parse_window_state_file(written);
    if (!again || *again != *records) std::abort();
    if (tavrino::shell::format_window_state_file(*again) != written) std::abort();
    return 0;
}
