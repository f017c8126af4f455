#pragma once
// Domain to ASCII: UTS #46 processing (non-transitional, CheckBidi and
// CheckJoiners on, CheckHyphens off) as the host parser calls it.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::url {

// Appends the ASCII form of `domain` (UTF-8) to `out`. Errors carry the name
// "domain-to-ASCII", or "domain-invalid-code-point" for a result that holds a
// code point no domain may hold; `out` is then unspecified.
tavrino::Result<void> append_domain_to_ascii(std::string_view domain, bool be_strict,
                                             std::string& out);

}  // namespace tavrino::url
