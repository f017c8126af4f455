#pragma once
// The window-state file ".window-state.json": one record per window label,
// read strictly and written in one fixed layout.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavrino::shell {

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";

// A larger file is not read (the cache starts empty). The store writes about
// 250 bytes per window label and the program has one window; 1 MiB is some
// 4000 records, far beyond any file it writes, and keeps what a hostile file
// makes the reader hold small.
inline constexpr std::size_t WINDOW_STATE_FILE_MAX_SIZE = std::size_t{1} << 20;

// The saved state of one window; the fields in the order of the file's keys.
// Sizes and positions are physical pixels; x and y are the whole window's
// (frame included) top-left corner on the virtual screen.
struct WindowStateRecord {
    std::uint32_t width = 0;  // client area
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;  // x and y before the latest move
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// The record made of the defaults; it counts as no record when restoring.
inline constexpr WindowStateRecord DEFAULT_WINDOW_STATE{};

// Records by window label.
using WindowStateMap = std::map<std::string, WindowStateRecord, std::less<>>;

// Reads the file's text: one JSON object (nested at most 127 levels, itself
// the first) whose members map labels to records, white space around it
// only. A record is an object holding each of the ten keys exactly once
// (other keys are skipped with their values) or an array of the ten values
// in key order. A label given twice keeps its last record.
Result<WindowStateMap> parse_window_state_file(std::string_view text);

// The file's text: two spaces per level, line feeds only, no final line
// feed, records in label order, keys in field order; "{}" when empty.
std::string format_window_state_file(const WindowStateMap& records);

}  // namespace tavrino::shell
