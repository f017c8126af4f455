#pragma once
// Data queued for the page on channels, and the channel extension's "fetch"
// command that hands it out.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "shell/page_channel/page_command.hpp"

namespace tavrino::shell::page_channel {

inline constexpr std::string_view CHANNEL_ID_HEADER = "Shell-Channel-Id";

class ChannelStore {
public:
    void queue(std::uint32_t channel_id, Bytes data);
    // The oldest data queued for the channel, taken out of the queue.
    std::optional<Bytes> take(std::uint32_t channel_id);

private:
    std::mutex mutex_;
    std::map<std::uint32_t, std::deque<Bytes>> queues_;
};

// An unsigned 32-bit decimal number with an optional leading "+", as the
// page channel's numeric headers hold it.
std::optional<std::uint32_t> parse_u32_text(std::string_view text);

// Visible ASCII text (tab allowed), as a header value must be to be read.
bool is_visible_text(std::string_view text);

// The channel extension's handler: takes only "fetch".
bool answer_channel_command(ChannelStore& store, PageInvocation& invocation);

}  // namespace tavrino::shell::page_channel
