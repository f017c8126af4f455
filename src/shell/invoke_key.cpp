/*
 * Draws random bytes and spells them as printable characters; if the draw fails, the error is
 * returned and no key is made.
 */
#include "shell/invoke_key.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/process.hpp"

namespace tavrino::shell {
namespace {

// A character's position is its digit value.
constexpr std::string_view Z85_DIGITS =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(Z85_DIGITS.size() == 85);

}  // namespace

std::string z85_encode(std::span<const std::byte> bytes) {
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    // An incomplete last group would be left out: 6 bytes give 5 characters.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = (value << 8) | std::to_integer<std::uint32_t>(bytes[i + k]);
        char group[5];
        // Remainders come least significant first, so the group fills from the back. Five digits
        // suffice, as 85^5 = 4437053125 exceeds 2^32.
        for (int k = 4; k >= 0; --k) {
            group[k] = Z85_DIGITS[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<std::string> make_invoke_key() {
    std::array<std::byte, INVOKE_KEY_BYTES> bytes{};
    if (auto filled = platform::fill_random(bytes); !filled) return std::unexpected(filled.error());
    return z85_encode(bytes);
}

}  // namespace tavrino::shell
