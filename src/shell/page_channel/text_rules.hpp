#pragma once
// Small text rules the page channel's readers share.

#include <optional>
#include <string>
#include <string_view>

namespace tavrino::shell::page_channel {

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Percent-decodes `text`; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The essence ("type/subtype", lower-cased) of a media type such as
// "application/json; charset=utf-8", or nothing when it does not parse.
std::optional<std::string> media_type_essence(std::string_view text);

}  // namespace tavrino::shell::page_channel
