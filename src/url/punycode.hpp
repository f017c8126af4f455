#pragma once
// Punycode (RFC 3492), the encoding of non-ASCII labels after "xn--".

#include <string>
#include <string_view>

namespace tavrino::url {

// Decodes the part of a label after "xn--"; false on malformed input or overflow.
bool punycode_decode(std::string_view in, std::u32string& out);

// Appends the encoding of `in` (without "xn--") to `out`; false on overflow.
bool punycode_encode(std::u32string_view in, std::string& out);

}  // namespace tavrino::url
