#pragma once

#include <string_view>

namespace tavrino::shell {

// A window label is made of letters and digits (in the Unicode sense) and
// "-", "/", ":" and "_", at least one character, valid UTF-8.
bool is_valid_window_label(std::string_view label);

}  // namespace tavrino::shell
