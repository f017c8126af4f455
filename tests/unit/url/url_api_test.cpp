// What the data files do not show: error names, host kinds, address_host,
// domain_to_ascii called directly, and the component views of one buffer.

#include <gtest/gtest.h>

#include "url/url.hpp"

namespace tavrino::url {
namespace {

TEST(UrlApi, FailureCarriesTheValidationErrorName) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"no-scheme", "missing-scheme-non-relative-URL"},
        {"http://exa mple.org/", "domain-invalid-code-point"},
        {"foo://exa<mple/", "host-invalid-code-point"},
        {"http://example.org:65536/", "port-out-of-range"},
        {"http://example.org:8a/", "port-invalid"},
        {"http://1.2.3.4.5/", "IPv4-too-many-parts"},
        {"http://1.2.3.256/", "IPv4-out-of-range-part"},
        {"http://a.b.09/", "IPv4-non-numeric-part"},
        {"http://[1::2::3]/", "IPv6-multiple-compression"},
        {"http://[::1/", "IPv6-unclosed"},
        {"http://user@/", "host-missing"},
        {"http://\xE2\x80\x8D.example/", "domain-to-ASCII"},  // ZWJ outside its context
        {"http://xn--a.\xC3\xA9/", "domain-to-ASCII"},        // invalid punycode, non-ASCII name
    };
    for (const auto& c : cases) {
        auto r = parse_address(c.input);
        ASSERT_FALSE(r.has_value()) << c.input << " parsed as " << r->href();
        EXPECT_EQ(r.error().text, c.error) << c.input;
    }
}

TEST(UrlApi, HostKindsAndAddressHost) {
    const struct {
        const char* input;
        HostKind kind;
        std::optional<std::string_view> host;
    } cases[] = {
        {"https://Tavrino.KuvBrenta.com/x", HostKind::domain, "tavrino.kuvbrenta.com"},
        {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
        {"http://[0:0::FFFF:1.2.3.4]/", HostKind::ipv6, "[::ffff:102:304]"},
        {"foo://H%C3%A9te/", HostKind::opaque, "H%C3%A9te"},
        {"file:///etc/hosts", HostKind::empty, ""},
        {"file://localhost/etc/hosts", HostKind::empty, ""},
        {"mailto:someone@example.org", HostKind::none, std::nullopt},
        {"data:text/plain,hello", HostKind::none, std::nullopt},
        {"about:blank", HostKind::none, std::nullopt},
        {"https://b\xC3\xBC"
         "cher.example/",
         HostKind::domain, "xn--bcher-kva.example"},
    };
    for (const auto& c : cases) {
        auto r = parse_address(c.input);
        ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().text;
        EXPECT_EQ(r->host_kind(), c.kind) << c.input;
        EXPECT_EQ(address_host(*r), c.host) << c.input;
    }
}

TEST(UrlApi, ComponentsOfOneAddress) {
    auto r = parse_address("HTTPS://us%65r:p@ss@Example.COM:443/a/./b/../c?q=1 2#frag ment");
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->href(), "https://us%65r:p%40ss@example.com/a/c?q=1%202#frag%20ment");
    EXPECT_EQ(r->scheme(), "https");
    EXPECT_EQ(r->username(), "us%65r");
    EXPECT_EQ(r->password(), "p%40ss");
    EXPECT_EQ(r->port(), std::nullopt);  // the default port is left out
    EXPECT_EQ(r->pathname(), "/a/c");
    EXPECT_EQ(r->query(), "q=1%202");
    EXPECT_EQ(r->fragment(), "frag%20ment");
    EXPECT_EQ(r->origin(), "https://example.com");
    EXPECT_TRUE(r->is_special());
    EXPECT_FALSE(r->has_opaque_path());

    auto other = parse_address("https://example.com:8443");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->port(), 8443);
    EXPECT_EQ(other->origin(), "https://example.com:8443");
    EXPECT_EQ(other->pathname(), "/");
    EXPECT_EQ(other->query(), std::nullopt);
}

TEST(UrlApi, RelativeResolutionAndEquality) {
    auto base = parse_address("https://example.com/dir/page?x#y");
    ASSERT_TRUE(base.has_value());
    const struct {
        const char* input;
        const char* href;
    } cases[] = {
        {"other", "https://example.com/dir/other"},
        {"../up", "https://example.com/up"},
        {"?z", "https://example.com/dir/page?z"},
        {"#w", "https://example.com/dir/page?x#w"},
        {"", "https://example.com/dir/page?x"},
        {"//host.example/p", "https://host.example/p"},
        {"\\\\host.example\\p", "https://host.example/p"},
        {"mailto:a@b", "mailto:a@b"},
    };
    for (const auto& c : cases) {
        auto r = parse_address(c.input, &*base);
        ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().text;
        EXPECT_EQ(r->href(), c.href) << c.input;
    }
    EXPECT_EQ(*parse_address("HTTP://EXAMPLE.com"), *parse_address("http://example.com/"));
}

TEST(UrlApi, NullHostPathThatLooksLikeAnAuthority) {
    auto r = parse_address("web+demo:/.//not-a-host/");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->href(), "web+demo:/.//not-a-host/");
    EXPECT_EQ(r->pathname(), "//not-a-host/");
    EXPECT_EQ(r->host(), std::nullopt);
    auto again = parse_address(r->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *r);
}

TEST(UrlApi, BlobOrigin) {
    EXPECT_EQ(parse_address("blob:https://example.com:8443/uuid")->origin(),
              "https://example.com:8443");
    EXPECT_EQ(parse_address("blob:ftp://example.com/uuid")->origin(), "null");
    EXPECT_EQ(parse_address("file:///x")->origin(), "null");
}

TEST(DomainToAscii, DirectCalls) {
    const struct {
        const char* input;
        const char* output;  // nullptr: failure
    } cases[] = {
        {"EXAMPLE.org", "example.org"},
        {"B\xC3\xBC"
         "cher.de",
         "xn--bcher-kva.de"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},  // non-transitional: sharp s kept
        {"a\xCC\x80.com", "xn--0ca.com"},    // NFC composes a + grave accent
        {"\xE3\x80\x82", "."},               // ideographic full stop maps to '.'
        {"xn--a", "xn--a"},                  // ASCII names are only lowercased
        {"", nullptr},
        {"a%b", nullptr},
        {"\xEF\xBF\xBD", nullptr},  // U+FFFD is disallowed
        {"\xCC\x80"
         "a.com",
         nullptr},  // leading combining mark
        {"\xD7\x90"
         "1.com",
         "xn--1-zhc.com"},  // right-to-left label may end in a digit
        {"\xD7\x90"
         "a.com",
         nullptr},                   // but holds no left-to-right letter
        {"1\xD7\x90.com", nullptr},  // nor starts with a digit
    };
    for (const auto& c : cases) {
        auto r = domain_to_ascii(c.input);
        if (c.output == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.input << " gave " << *r;
        } else {
            ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().text;
            EXPECT_EQ(*r, c.output) << c.input;
        }
    }
}

// Code points new in Unicode 17.0: a CJK Extension J ideograph, the sign
// U+20C1, and two new marks whose combining classes (230, 220) put them in
// order under NFC.
TEST(DomainToAscii, KnowsUnicode17) {
    EXPECT_EQ(domain_to_ascii("\xF0\xB2\x8E\xB0.cn").value_or("failed"), "xn--031o.cn");
    EXPECT_EQ(domain_to_ascii("\xE2\x83\x81.sa").value_or("failed"), "xn--6zg.sa");
    EXPECT_EQ(domain_to_ascii("a\xE1\xAB\x8F\xE1\xAB\x9D.com").value_or("failed"),
              "xn--a-58k0b.com");
}

// A "-" right after "xn--" delimits nothing (no basic code point precedes it),
// so "xn---1chmple" does not decode: written in ASCII the name is kept as it
// is, beside a non-ASCII label the label fails instead of turning into
// "xn--1chmple".
TEST(DomainToAscii, AceLabelWithLeadingHyphen) {
    EXPECT_EQ(domain_to_ascii("xn---1chmple.com").value_or("failed"), "xn---1chmple.com");
    EXPECT_FALSE(domain_to_ascii("xn---1chmple.c\xC3\xA9om").has_value());
    auto ascii = parse_address("http://xn---1chmple.com/");
    ASSERT_TRUE(ascii.has_value());
    EXPECT_EQ(ascii->host(), "xn---1chmple.com");
    EXPECT_FALSE(parse_address("http://xn---1chmple.c%C3%A9om/").has_value());
    EXPECT_FALSE(parse_address("http://xn---1chmple.c\xC3\xA9om/").has_value());
    // A delimiter after basic code points still ends them.
    EXPECT_EQ(domain_to_ascii("xn--a--cja.c\xC3\xA9om").value_or("failed"),
              "xn--a--cja.xn--com-bma");
}

TEST(DomainToAscii, StrictChecksLengthsAndLetters) {
    EXPECT_TRUE(domain_to_ascii("example.org", true).has_value());
    EXPECT_FALSE(domain_to_ascii("exa_mple.org", true).has_value());
    EXPECT_FALSE(domain_to_ascii(std::string(64, 'a') + ".org", true).has_value());
    EXPECT_TRUE(domain_to_ascii(std::string(64, 'a') + ".org", false).has_value());
}

}  // namespace
}  // namespace tavrino::url
