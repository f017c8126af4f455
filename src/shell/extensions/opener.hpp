#pragma once
// The address opener: an extension that opens addresses and files with the
// programs the system associates with them, and whose page script takes
// over clicks that would ask for a new window on a web, mail or telephone
// address.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "shell/extension.hpp"

namespace tavrino::shell {

inline constexpr std::string_view OPENER_NAME = "opener";

// How the opener reaches the system; in the program, the platform's
// open_with_system, open_with_program and reveal_in_file_manager.
using SystemOpen = std::function<Result<>(std::string target)>;
using SystemOpenWith = std::function<Result<>(std::string program, std::string target)>;
using SystemReveal = std::function<Result<>(std::vector<std::string> paths)>;

struct OpenerSystem {
    SystemOpen open;
    SystemOpenWith open_with;
    SystemReveal reveal;
};

// The extension's state in the shell.
struct OpenerState {
    // The "requireLiteralLeadingDot" setting; unset when not given.
    std::optional<bool> require_literal_leading_dot;
    SystemOpen open_with_system;
    SystemOpenWith open_with_program;
    SystemReveal reveal_in_file_manager;
};

// The page script, run in each page before the page's own scripts.
extern const std::string_view LINK_CLICK_SCRIPT;

// The extension, ready for register_extension.
Extension opener_extension(OpenerSystem system);
// With the platform's program start and file-manager view.
Extension opener_extension(SystemOpen open_with_system);
Extension opener_extension();

// Reads the extension's settings: nothing (null) or an object whose optional
// "requireLiteralLeadingDot" is true or false.
Result<OpenerState> read_opener_settings(const json::Value& settings);

// Opens `target` with the system's default handler: a folder in a
// file-manager window, anything else through the system's shell; or, when
// `program` names one, with that program. Blocks until the system has taken
// it.
Result<> open_in_default_browser(const OpenerState& opener, std::string target,
                                 std::optional<std::string> program = std::nullopt);

}  // namespace tavrino::shell
