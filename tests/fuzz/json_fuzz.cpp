// The JSON reader on any bytes: it never crashes, and what it accepts the
// writer writes back as text that reads back as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = tavrino::json::parse(text);
    if (!value) return 0;
    for (bool pretty : {false, true}) {
        const std::string written = tavrino::json::serialize(*value, pretty);
        auto again = tavrino::json::parse(written);
        if (!again || !(*again == *value)) std::abort();
    }
    return 0;
}
