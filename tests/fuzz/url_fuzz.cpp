// libFuzzer target for the URL parser. The first line of the input is parsed
// on its own; the rest, when there is a rest, is parsed against it as a base.
// Every parsed URL must serialise to an href that parses back to the same
// href with the same components (the serialisation is stable), and whatever
// the one-pass parse of common addresses takes comes out as the full state
// machine makes it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/common_absolute.hpp"
#include "url/url.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void require_same(const tavrino::url::Url& a, const tavrino::url::Url& b) {
    require(a.href() == b.href());
    require(a.scheme() == b.scheme());
    require(a.username() == b.username());
    require(a.password() == b.password());
    require(a.host() == b.host());
    require(a.host_kind() == b.host_kind());
    require(a.port() == b.port());
    require(a.pathname() == b.pathname());
    require(a.query() == b.query());
    require(a.fragment() == b.fragment());
    require(a.has_opaque_path() == b.has_opaque_path());
}

void check_one_pass(std::string_view input) {
    tavrino::url::Url fast;
    if (!tavrino::url::parse_common_absolute(input, fast)) return;
    auto full = tavrino::url::parse_address_full(input);
    require(full.has_value());
    require_same(fast, *full);
}

void check_stable(const tavrino::url::Url& url) {
    check_one_pass(url.href());
    auto again = tavrino::url::parse_address(url.href());
    require(again.has_value());
    require(again->href() == url.href());
    require(again->scheme() == url.scheme());
    require(again->username() == url.username());
    require(again->password() == url.password());
    require(again->host() == url.host());
    require(again->host_kind() == url.host_kind());
    require(again->port() == url.port());
    require(again->pathname() == url.pathname());
    require(again->query() == url.query());
    require(again->fragment() == url.fragment());
    require(again->origin() == url.origin());
    // The serialisation is ASCII whatever the input was.
    for (const char c : url.href()) require(static_cast<unsigned char>(c) < 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    const std::string_view first = text.substr(0, newline);
    check_one_pass(first);
    auto url = tavrino::url::parse_address(first);
    if (url) check_stable(*url);
    if (newline != std::string_view::npos) {
        const std::string_view second = text.substr(newline + 1);
        auto relative = tavrino::url::parse_address(second, url ? &*url : nullptr);
        if (relative) check_stable(*relative);
    }
    // Domain to ASCII on its own: an answer is always ASCII and stable.
    if (auto ascii = tavrino::url::domain_to_ascii(first)) {
        for (const char c : *ascii) require(static_cast<unsigned char>(c) < 0x80);
        auto twice = tavrino::url::domain_to_ascii(*ascii);
        require(twice.has_value() && *twice == *ascii);
    }
    return 0;
}
