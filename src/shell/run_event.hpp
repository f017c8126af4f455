#pragma once
// The application events that reach every extension's event hook.

#include <cstdint>
#include <string_view>

// Only pointed to here (platform/desktop.hpp has them): the page channel,
// which sees run events through its extensions, stays free of the platform.
namespace tavrino::platform {
struct WindowEvent;
struct FileDropEvent;
}  // namespace tavrino::platform

namespace tavrino::shell {

enum class RunEventKind : std::uint8_t {
    ready,           // the event loop started and the set-up step ran
    window_event,    // a window moved, resized, ... (`window`)
    file_drop,       // files dragged over or dropped on a window's web view (`drop`)
    exit_requested,  // the last window is gone; the loop is about to end
    exit,            // the loop ended; the process ends after the hooks
};

struct RunEvent {
    RunEventKind kind = RunEventKind::ready;
    std::string_view window_label;                  // window_event, file_drop
    const platform::WindowEvent* window = nullptr;  // window_event
    const platform::FileDropEvent* drop = nullptr;  // file_drop
    int exit_code = 0;                              // exit
};

}  // namespace tavrino::shell
