/*
 * Reads the components of a parsed address by slicing its single serialised string at the stored
 * offsets. The views borrow from the Url and must not outlive it or a change to its buffer; only
 * origin builds a new string. Optional results keep an absent component apart from an empty one.
 */
#include "url/url.hpp"

#include "url/scheme.hpp"

namespace tavrino::url {

std::string_view Url::scheme() const {
    return std::string_view(buffer_).substr(0, scheme_end_);
}

std::string_view Url::username() const {
    // Without a host there is no "://" to skip, so the offset arithmetic below would not lead to a
    // username.
    if (host_kind_ == HostKind::none) return {};
    return std::string_view(buffer_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
    if (username_end_ >= host_start_ || buffer_[username_end_] != ':') return {};
    return std::string_view(buffer_).substr(username_end_ + 1,
                                            host_start_ - 1 - (username_end_ + 1));
}

std::optional<std::string_view> Url::host() const {
    if (host_kind_ == HostKind::none) return std::nullopt;
    return std::string_view(buffer_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const {
    // NONE lies outside the 16-bit range, so port 0 still counts as a port.
    if (port_ == NONE) return std::nullopt;
    return static_cast<std::uint16_t>(port_);
}

std::string_view Url::pathname() const {
    std::uint32_t end = static_cast<std::uint32_t>(buffer_.size());
    // The query is tested first because it comes before the fragment.
    if (query_start_ != NONE) {
        end = query_start_;
    } else if (fragment_start_ != NONE) {
        end = fragment_start_;
    }
    return std::string_view(buffer_).substr(path_start_, end - path_start_);
}

std::optional<std::string_view> Url::query() const {
    if (query_start_ == NONE) return std::nullopt;
    const std::uint32_t end =
        fragment_start_ != NONE ? fragment_start_ : static_cast<std::uint32_t>(buffer_.size());
    // A bare "?" gives an empty view, not nullopt.
    return std::string_view(buffer_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == NONE) return std::nullopt;
    return std::string_view(buffer_).substr(fragment_start_ + 1);
}

bool Url::is_special() const {
    return scheme_type_ != NOT_SPECIAL;
}

std::string Url::origin() const {
    switch (static_cast<SchemeType>(scheme_type_)) {
        case HTTP:
        case HTTPS:
        case WS:
        case WSS:
        case FTP: {
            // Scheme, "://", host and port are the start of the serialisation
            // with the credentials cut out.
            std::string out(buffer_, 0, scheme_end_ + 3);
            out.append(buffer_, host_start_, path_start_ - host_start_);
            return out;
        }
        case FILE_SCHEME:
            return "null";
        case NOT_SPECIAL:
            break;
    }
    // A blob address takes its origin from the address held in its path. Only http and https are
    // accepted there, so the call goes one level deep.
    if (scheme() == "blob") {
        auto inner = parse_address(pathname());
        if (inner && (inner->scheme_type_ == HTTP || inner->scheme_type_ == HTTPS)) {
            return inner->origin();
        }
    }
    return "null";
}

std::optional<std::string_view> address_host(const Url& url) {
    return url.host();
}

}  // namespace tavrino::url
