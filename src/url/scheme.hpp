#pragma once
// The special schemes and their default ports.

#include <cstdint>
#include <string_view>

namespace tavrino::url {

enum SchemeType : std::uint8_t { NOT_SPECIAL = 0, HTTP, HTTPS, WS, WSS, FTP, FILE_SCHEME };

constexpr SchemeType scheme_type(std::string_view s) {
    if (s == "http") return HTTP;
    if (s == "https") return HTTPS;
    if (s == "ws") return WS;
    if (s == "wss") return WSS;
    if (s == "ftp") return FTP;
    if (s == "file") return FILE_SCHEME;
    return NOT_SPECIAL;
}

// The default port, or -1 for none (file and non-special schemes).
constexpr int default_port(SchemeType t) {
    switch (t) {
        case HTTP:
        case WS:
            return 80;
        case HTTPS:
        case WSS:
            return 443;
        case FTP:
            return 21;
        default:
            return -1;
    }
}

}  // namespace tavrino::url
