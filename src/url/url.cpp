#include "url/url.hpp"

namespace tavrino::url {

std::string_view Url::scheme() const { return {}; }
std::string_view Url::username() const { return {}; }
std::string_view Url::password() const { return {}; }
std::optional<std::string_view> Url::host() const { return std::nullopt; }
std::optional<std::uint16_t> Url::port() const { return std::nullopt; }
std::string_view Url::pathname() const { return {}; }
std::optional<std::string_view> Url::query() const { return std::nullopt; }
std::optional<std::string_view> Url::fragment() const { return std::nullopt; }
std::string Url::origin() const { return "null"; }
bool Url::is_special() const { return false; }

tavrino::Result<Url> parse_address(std::string_view, const Url*) { return fail("not-implemented"); }
std::optional<std::string_view> address_host(const Url& url) { return url.host(); }
tavrino::Result<std::string> domain_to_ascii(std::string_view, bool) {
    return fail("not-implemented");
}

}  // namespace tavrino::url
