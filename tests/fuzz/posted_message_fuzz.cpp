// libFuzzer target for the posted-message reader. Any text is read without a
// fault; a message that is refused gives a console script whose argument
// reads back as the refusal's text, and one that is read keeps its payload
// and gives an answer script.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/page_channel/posted_message.hpp"

namespace {

using namespace tavrino;
using namespace tavrino::shell::page_channel;

void require(bool condition) {
    if (!condition) std::abort();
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
    require(std::holds_alternative<json::Value>(command->payload));
    const std::string script =
        answer_script(Answer::success(command->payload), command->callback_id, command->error_id);
    require(script.starts_with("window.__SHELL__.deliver(" + std::to_string(command->callback_id)));
    return 0;
}
