#pragma once
// One command that a page sends through the page channel, its answer, and
// the responder that carries the answer back to the page.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "context/access_rules.hpp"
#include "url/url.hpp"

namespace tavrino::shell::page_channel {

using Bytes = std::vector<std::uint8_t>;

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};
using HeaderList = std::vector<Header>;

// The value of the first header named `name` (compared without regard to
// ASCII case), or nullptr.
const std::string* find_header(const HeaderList& headers, std::string_view name);

// A command's arguments or a success answer's value.
using Payload = std::variant<json::Value, Bytes>;

struct PageCommand {
    std::string command_text;
    std::uint32_t callback_id = 0;
    std::uint32_t error_id = 0;
    std::string presented_key;
    url::Url page_address;
    Payload payload;
    HeaderList request_headers;
};

struct Answer {
    enum class Kind : std::uint8_t { success, error };
    Kind kind = Kind::success;
    Payload value;  // an error answer always holds a JSON value

    static Answer success(Payload value) { return {Kind::success, std::move(value)}; }
    static Answer error(std::string text) { return {Kind::error, json::Value(std::move(text))}; }
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Delivers one answer; the first answer consumes it, later ones are ignored.
class Responder {
public:
    using Deliver = std::move_only_function<void(Answer)>;

    Responder() = default;
    explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}

    void respond(Answer answer) {
        if (!deliver_) return;
        Deliver deliver = std::exchange(deliver_, nullptr);
        deliver(std::move(answer));
    }
    void reject(std::string text) { respond(Answer::error(std::move(text))); }
    [[nodiscard]] bool answered() const { return !deliver_; }

private:
    Deliver deliver_;
};

// The labels of the web view that sent a command and of its window.
struct WebViewLabels {
    std::string webview_label;
    std::string window_label;
};

// A command on its way to the handler that runs it. A handler that takes the
// command answers through `responder` (moving it out when it answers later);
// one that does not take it leaves the responder alone.
struct PageInvocation {
    WebViewLabels source;
    PageCommand command;
    std::vector<context::CommandGrant> grants;  // what the access rules granted
    Responder responder;
};

}  // namespace tavrino::shell::page_channel
