#include "shell/navigation_verdict.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tavrino::shell {
namespace {

constexpr std::string_view APP_HOST = "tavrino.kuvbrenta.com";

using enum NavigationVerdict;

struct Case {
    const char* target;
    NavigationVerdict verdict;
};

const Case CASES[] = {
    // The application host over http or https, on any port, path or user
    // information.
    {"https://tavrino.kuvbrenta.com/", proceed},
    {"https://tavrino.kuvbrenta.com/a/b?q=1#part", proceed},
    {"http://tavrino.kuvbrenta.com/", proceed},
    {"https://tavrino.kuvbrenta.com:8443/x", proceed},
    {"http://tavrino.kuvbrenta.com:80/x", proceed},
    {"https://user:secret@tavrino.kuvbrenta.com/", proceed},
    {"HTTPS://TAVRINO.KuvBrenta.COM/Path", proceed},
    // The application host on any other scheme: refused, handed to nobody.
    {"file://tavrino.kuvbrenta.com/share/x", refuse},
    {"FILE://TAVRINO.kuvbrenta.com/share", refuse},
    {"ms-settings://tavrino.kuvbrenta.com/display", refuse},
    {"search-ms://tavrino.kuvbrenta.com/?query=x", refuse},
    {"wss://tavrino.kuvbrenta.com/socket", refuse},
    {"ws://tavrino.kuvbrenta.com/", refuse},
    {"ftp://tavrino.kuvbrenta.com/pub", refuse},
    {"custom://tavrino.kuvbrenta.com/launch", refuse},
    {"httpx://tavrino.kuvbrenta.com/", refuse},
    // Other hosts, also ones close to the application's: refused, handed
    // over.
    {"https://www.tavrino.kuvbrenta.com/", refuse_and_hand_over},
    {"https://tavrino.kuvbrenta.com./", refuse_and_hand_over},
    {"https://kuvbrenta.com/", refuse_and_hand_over},
    {"https://203.0.113.7/", refuse_and_hand_over},
    {"https://[2001:db8::1]:444/", refuse_and_hand_over},
    {"https://other.example/path?q=1#frag", refuse_and_hand_over},
    {"HTTPS://Other.Example:443/A B", refuse_and_hand_over},
    {"http://other.example:8080/x", refuse_and_hand_over},
    {"https://xn--bcher-kva.example/", refuse_and_hand_over},
    // No host: refused; mail and telephone go to their handlers.
    {"mailto:someone@example.com?subject=Hi", refuse_and_hand_over},
    {"MAILTO:someone@example.com", refuse_and_hand_over},
    {"tel:+41 00 000", refuse_and_hand_over},
    // Any other scheme is refused and goes nowhere.
    {"about:blank", refuse},
    {"data:text/html,<p>hi</p>", refuse},
    {"file:///etc/passwd", refuse},
    {"file://other.example/share", refuse},
    {"javascript:alert(1)", refuse},
    {"ms-settings:display", refuse},
    {"c:/Windows", refuse},
    {"custom://other.example/launch?x", refuse},
    {"mailtox:someone@example.com", refuse},
    {"tel2:+41", refuse},
};

TEST(NavigationVerdict, KeepsTheAppHostsWebPagesAndHandsOverOnlyWebMailAndTelephone) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.target);
        const auto target = url::parse_address(c.target);
        ASSERT_TRUE(target.has_value()) << target.error().text;
        EXPECT_EQ(navigation_verdict(*target, APP_HOST), c.verdict);
    }
}

// The host is compared as the parser serialises it, byte for byte: an
// address host or a domain given in another form keeps nothing.
TEST(NavigationVerdict, ComparesTheSerialisedHost) {
    const struct {
        const char* target;
        std::string_view app_host;
        NavigationVerdict verdict;
    } cases[] = {
        {"https://203.0.113.7/", "203.0.113.7", proceed},
        {"https://0xcb.0.113.7/", "203.0.113.7", proceed},  // the parser's dotted form
        {"https://[2001:db8:0::1]/", "[2001:db8::1]", proceed},
        {"https://[2001:db8::1]/", "2001:db8::1", refuse_and_hand_over},
        {"https://b\u00FCcher.example/", "xn--bcher-kva.example", proceed},
        {"https://tavrino.kuvbrenta.com/", "TAVRINO.kuvbrenta.com", refuse_and_hand_over},
        {"https://tavrino.kuvbrenta.com/", "tavrino.kuvbrenta.com.", refuse_and_hand_over},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " on " + std::string(c.app_host));
        const auto target = url::parse_address(c.target);
        ASSERT_TRUE(target.has_value()) << target.error().text;
        EXPECT_EQ(navigation_verdict(*target, c.app_host), c.verdict);
    }
}

// Without an application host nothing stays in the window; the schemes still
// decide the hand-off.
TEST(NavigationVerdict, AnEmptyAppHostKeepsNothing) {
    for (const auto& [target, verdict] :
         {std::pair{"https://tavrino.kuvbrenta.com/", refuse_and_hand_over},
          std::pair{"file:///etc/passwd", refuse},
          std::pair{"mailto:a@b.example", refuse_and_hand_over},
          std::pair{"about:blank", refuse}}) {
        SCOPED_TRACE(target);
        const auto parsed = url::parse_address(target);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
        EXPECT_EQ(navigation_verdict(*parsed, ""), verdict);
    }
}

}  // namespace
}  // namespace tavrino::shell
