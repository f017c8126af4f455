#pragma once
// Unicode Normalization Form C for labels of domain names.

#include <cstdint>
#include <string>

namespace tavrino::url {

std::uint8_t combining_class(char32_t cp);

// Puts `text` in NFC in place.
void to_nfc(std::u32string& text);

}  // namespace tavrino::url
