#pragma once
// The page channel's key for one process: 16 random bytes written as Z85
// (ZeroMQ RFC 32), 20 characters. Made once when the builder is created and
// never written anywhere.

#include <cstddef>
#include <span>
#include <string>

#include "base/error.hpp"

namespace tavrino::shell {

inline constexpr std::size_t INVOKE_KEY_BYTES = 16;
inline constexpr std::size_t INVOKE_KEY_LENGTH = 20;

// Z85 of `bytes`, whose size must be a multiple of 4: each group of 4 bytes,
// read as a big-endian 32-bit number, becomes 5 base-85 digits, most
// significant first.
std::string z85_encode(std::span<const std::byte> bytes);

// A fresh key from the system's random source.
Result<std::string> make_invoke_key();

}  // namespace tavrino::shell
