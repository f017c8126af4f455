#pragma once
// The one-pass parse of the common absolute address ("https://host/path?q#f")
// and the full state machine it stands in for.

#include <cstddef>
#include <string_view>

#include "base/error.hpp"
#include "url/url.hpp"

namespace tavrino::url {

// Room that both parsers keep in the Url's buffer beyond the input: the "/"
// of an empty path and the one pass's eight-byte stores ahead. The same for
// both, so that the full parser reuses the buffer when the one pass gives up.
inline constexpr std::size_t BUFFER_SLACK = 16;

// Parses an absolute address of a special scheme other than file in one pass
// when nothing in it needs more than copying, lowercasing the scheme and an
// ASCII host, a port, percent-encoding and backslashes in the path written as
// slashes: true with `out` set to what the full parser makes. False, with
// `out` left unspecified, for everything else (credentials, IPv4 and IPv6
// hosts, non-ASCII or percent-encoded hosts, dot segments, a backslash before
// the host, tabs and newlines, surrounding spaces, other schemes).
bool parse_common_absolute(std::string_view input, Url& out);

// The basic URL parser without the one-pass path: the reference that path is
// held to.
tavrino::Result<Url> parse_address_full(std::string_view input, const Url* base = nullptr);

}  // namespace tavrino::url
