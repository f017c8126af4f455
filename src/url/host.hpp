#pragma once
// The host parser: domains (through domain to ASCII), IPv4 in all its number
// forms, bracketed IPv6 and the opaque hosts of non-special schemes.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "url/url.hpp"

namespace tavrino::url {

// Parses `input` (not empty) and appends the host's serialisation to `out`.
// Errors carry the validation-error name.
tavrino::Result<HostKind> append_host(std::string_view input, bool special, std::string& out);

}  // namespace tavrino::url
