// libFuzzer target for the posted-message reader. Any text is read without a
// fault; a message that is refused gives a console script whose argument
// reads back as the refusal's text, and one that is read gives answer
// scripts that call back the message's ids with the payload itself: read
// back, the script's argument is the payload, so nothing in it can close
// the call and run as script of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_channel/posted_message.hpp"

namespace {

using namespace tavrino;
using namespace tavrino::shell::page_channel;

void require(bool condition) {
    if (!condition) std::abort();
}

// The value `script` hands to the page's callback `id`, when the script is
// exactly that call.
std::optional<json::Value> delivered(std::string_view script, std::uint32_t id) {
    const std::string open = "window.__SHELL__.deliver(" + std::to_string(id) + ",";
    if (!script.starts_with(open) || !script.ends_with(")")) return std::nullopt;
    auto value = json::parse(script.substr(open.size(), script.size() - open.size() - 1));
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const url::Url page = *url::parse_address("https://app.example/");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto command = read_posted_message(input, page);
    if (!command) {
        const std::string script = console_error_script(command.error().text);
        constexpr std::string_view open = "console.error(";
        require(script.starts_with(open) && script.ends_with(")"));
        const auto text = json::parse(
            std::string_view(script).substr(open.size(), script.size() - open.size() - 1));
        require(text && text->if_string() != nullptr);
        return 0;
    }
    require(command->page_address == page);
    const auto* payload = std::get_if<json::Value>(&command->payload);
    require(payload != nullptr);
    const std::string success =
        answer_script(Answer::success(*payload), command->callback_id, command->error_id);
    require(delivered(success, command->callback_id) == *payload);
    const std::string refusal = answer_script(Answer::error(json::serialize(*payload)),
                                              command->callback_id, command->error_id);
    require(delivered(refusal, command->error_id) == json::Value(json::serialize(*payload)));
    return 0;
}
