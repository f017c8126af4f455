/*
 * Holds byte blocks per channel until the page fetches them, first in, first out. One mutex guards
 * the whole map, so queue and take may run on different threads. answer_channel_command reads the
 * channel id from a request header, takes one block and answers with its raw bytes.
 */
#include "shell/page_channel/channel_store.hpp"

#include <algorithm>

namespace tavrino::shell::page_channel {

void ChannelStore::queue(std::uint32_t channel_id, Bytes data) {
    std::scoped_lock lock(mutex_);
    queues_[channel_id].push_back(std::move(data));
}

std::optional<Bytes> ChannelStore::take(std::uint32_t channel_id) {
    std::scoped_lock lock(mutex_);
    const auto found = queues_.find(channel_id);
    if (found == queues_.end() || found->second.empty()) return std::nullopt;
    Bytes data = std::move(found->second.front());
    found->second.pop_front();
    // Dropping a drained queue keeps the map from growing with each channel id ever used.
    if (found->second.empty()) queues_.erase(found);
    return data;
}

std::optional<std::uint32_t> parse_u32_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 passes,
        // 4294967296 fails at its last digit.
        if (value > 0xffffffffULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool is_visible_text(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

bool answer_channel_command(ChannelStore& store, PageInvocation& invocation) {
    // False leaves the responder untouched for another handler; past this line each path answers
    // and returns true.
    if (invocation.command.command_text != "fetch") return false;
    const std::string* header = find_header(invocation.command.request_headers, CHANNEL_ID_HEADER);
    const auto id =
        header != nullptr && is_visible_text(*header) ? parse_u32_text(*header) : std::nullopt;
    if (!id) {
        invocation.responder.reject("missing channel id header");
        return true;
    }
    auto data = store.take(*id);
    if (!data) {
        invocation.responder.reject("data not found");
        return true;
    }
    invocation.responder.respond(Answer::success(std::move(*data)));
    return true;
}

}  // namespace tavrino::shell::page_channel
