#pragma once
// The single-instance guard's names and the text a second launch hands to the
// running instance: its working directory and its arguments, joined by "|"
// and ended by one zero byte that the byte count includes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrino::shell {

// The message's code (WM_COPYDATA's dwData on Windows).
inline constexpr std::uint64_t INSTANCE_MESSAGE_CODE = 1542;
inline constexpr char INSTANCE_FIELD_SEPARATOR = '|';

inline constexpr std::string_view MUTEX_SUFFIX = "-sim";
inline constexpr std::string_view MESSAGE_CLASS_SUFFIX = "-sic";
inline constexpr std::string_view MESSAGE_WINDOW_SUFFIX = "-siw";

// The three names derived from the application identifier.
struct InstanceNames {
    std::string mutex_name;
    std::string message_class_name;
    std::string message_window_title;
};

InstanceNames instance_names(std::string_view app_identifier);

struct InstanceMessage {
    std::string working_directory;
    std::vector<std::string> arguments;
    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

// The message's bytes, the final zero byte included. A working directory that
// is not valid UTF-8 is sent as the empty text; in an argument each invalid
// sequence becomes U+FFFD.
std::string encode_instance_message(std::string_view working_directory,
                                    std::span<const std::string> arguments);

// Reads at most the bytes given and stops at the first zero byte among them;
// invalid UTF-8 becomes U+FFFD. The text before the first "|" is the working
// directory, every later piece (empty ones included) one argument.
InstanceMessage decode_instance_message(std::span<const std::byte> data);

// `text` with each invalid UTF-8 sequence (a maximal ill-formed subpart)
// replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace tavrino::shell
