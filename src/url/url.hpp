#pragma once
// Web addresses parsed the way browsers parse them (the WHATWG URL Standard).
//
// A Url keeps its whole serialisation in one string and the boundaries of
// its components as offsets into it, so reading a component never allocates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::url {

enum class HostKind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

class Url {
public:
    std::string_view href() const { return buffer_; }  // full serialisation
    std::string_view scheme() const;                   // without ':'
    std::string_view username() const;
    std::string_view password() const;
    HostKind host_kind() const { return host_kind_; }
    // Serialised host ([..] for IPv6), nullopt when the host is null.
    std::optional<std::string_view> host() const;
    // nullopt when the port is null or the scheme's default.
    std::optional<std::uint16_t> port() const;
    std::string_view pathname() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;     // without '?', nullopt when null
    std::optional<std::string_view> fragment() const;  // without '#', nullopt when null
    std::string origin() const;  // ASCII serialisation of the origin ("null" for opaque)
    bool is_special() const;
    friend bool operator==(const Url& a, const Url& b) { return a.buffer_ == b.buffer_; }

private:
    friend class Parser;
    friend class OnePass;
    static constexpr std::uint32_t NONE = 0xffffffffU;

    std::string buffer_;
    std::uint32_t scheme_end_ = 0;    // index of the ':' after the scheme
    std::uint32_t username_end_ = 0;  // username is [scheme_end_ + 3, username_end_)
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = NONE;     // index of '?'
    std::uint32_t fragment_start_ = NONE;  // index of '#'
    std::uint32_t port_ = NONE;
    HostKind host_kind_ = HostKind::none;
    bool opaque_path_ = false;
    std::uint8_t scheme_type_ = 0;
};

// Parses `input` against an optional base. On failure the Error's text is the
// name of the validation error that made parsing fail (for example
// "missing-scheme-non-relative-URL", "host-invalid-code-point",
// "port-out-of-range", "domain-to-ASCII", "IPv4-too-many-parts").
tavrino::Result<Url> parse_address(std::string_view input, const Url* base = nullptr);

// The host of an address as text; nothing for a null host (mailto:, data:,
// about:). The navigation rule compares it byte for byte with the
// application's host.
std::optional<std::string_view> address_host(const Url& url);

// Domain to ASCII with beStrict false unless asked: IDNA mapping, NFC,
// validity checks (bidi and joiner rules included), punycode.
tavrino::Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace tavrino::url
