#pragma once
// What the window shell needs from the desktop: an event loop on the main
// thread and top-level windows whose client area is one web view.
//
// Threads: everything here is called on the loop's thread, except post() and
// on_loop_thread(), which any thread may call. Every callback is invoked on
// the loop's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/logical_size.hpp"
#include "platform/icon_image.hpp"

namespace tavrino::platform {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// A monitor's whole area on the virtual screen, physical pixels.
struct MonitorArea {
    PhysicalPosition position;
    PhysicalSize size;
};

struct WindowSpec {
    std::string label;
    std::string title;                // UTF-8
    LogicalSize content_size;         // client area
    std::optional<double> min_width;  // client area, logical; no maximum
    std::optional<double> min_height;
    const IconImage* icon = nullptr;  // nothing: the system's default icon
};

struct WebViewSpec {
    std::string start_address;                         // absolute, serialised
    std::optional<std::filesystem::path> data_folder;  // profile; nothing: runtime default
    std::string language;                              // locale name for the page
    std::string browser_arguments;                     // runtime command line (Windows)
    std::vector<std::string> page_scripts;             // run at document start, main frame
};

enum class DropPhase : std::uint8_t { enter, over, drop, leave };

struct FileDropEvent {
    DropPhase phase = DropPhase::enter;
    PhysicalPosition position;                 // cursor, client coordinates
    std::vector<std::filesystem::path> paths;  // enter and drop only
};

enum class WindowEventKind : std::uint8_t {
    moved,    // outer position changed
    resized,  // client size changed
    focus_changed,
    scale_changed,
    close_requested,  // the user asked to close; the window closes after the event
    destroyed,        // the window is gone; the object may be released from here on
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::moved;
    PhysicalPosition position;  // moved
    PhysicalSize size;          // resized
    bool focused = false;       // focus_changed
    double scale = 1.0;         // scale_changed
};

// A request of the page to the web view's custom protocol "ipc".
struct SchemeRequest {
    std::string method;
    std::string address;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

struct SchemeResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
    std::vector<std::uint8_t> body;
};

// Finishes one request. A request whose responder is let go of without
// being called is released at once, failed, with nothing the page can read.
// Callable on the loop's thread only.
using SchemeResponder = std::function<void(SchemeResponse)>;

// Runs a script in the page that posted a message.
using PageScriptRunner = std::function<void(std::string script)>;

struct WebWindowEvents {
    // Every navigation of the main frame, before it starts, with its target
    // text. true lets it proceed; false cancels it.
    std::function<bool(std::string_view target)> navigation_starting;
    // A request of the page to open a new window. The platform opens
    // nothing and marks the request handled whatever this does.
    std::function<void(std::string_view target)> new_window_requested;
    // Files dragged over or dropped on the web view. The page never receives
    // them and the web view never opens them.
    std::function<void(const FileDropEvent&)> file_drop;
    std::function<void(const WindowEvent&)> window_event;
    // A request to the custom protocol "ipc", answered through the responder.
    std::function<void(SchemeRequest, SchemeResponder)> page_request;
    // A text the page posted to the host ("ipc" message handler), with the
    // address of the document that sent it.
    std::function<void(std::string_view text, std::string_view page_address, PageScriptRunner)>
        message_posted;
};

// A live top-level window with its web view. Every request returns an error
// value when the system cannot carry it out.
class NativeWebWindow {
public:
    virtual ~NativeWebWindow() = default;

    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_fullscreen() const = 0;
    virtual Result<bool> is_decorated() const = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<double> scale_factor() const = 0;
    virtual Result<std::vector<MonitorArea>> monitors() const = 0;

    virtual Result<> set_decorations(bool decorated) = 0;
    virtual Result<> set_outer_position(PhysicalPosition position) = 0;
    virtual Result<> set_inner_size(PhysicalSize size) = 0;
    virtual Result<> maximize() = 0;
    virtual Result<> set_fullscreen(bool fullscreen) = 0;
    virtual Result<> show() = 0;
    virtual Result<> unminimize() = 0;
    virtual Result<> set_focus() = 0;
    virtual Result<> close() = 0;
};

// The event loop. One per process, created and run on the main thread.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Runs the loop on the calling thread until quit(); `started` runs once,
    // as the loop's first event.
    virtual void run(std::function<void()> started) = 0;
    virtual void quit() = 0;

    // Carries `task` to the loop's thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool on_loop_thread() const = 0;

    // Creates a visible, activated, focused, decorated and resizable window at
    // the system's default position, with its web view filling the client
    // area, the navigation handler attached before the first navigation to
    // the start address is started, and the keyboard focus in the web view.
    virtual Result<std::unique_ptr<NativeWebWindow>> create_web_window(const WindowSpec& window,
                                                                       const WebViewSpec& web_view,
                                                                       WebWindowEvents events) = 0;
};

// This build's desktop. Called on the main thread.
Result<std::unique_ptr<Desktop>> create_desktop();

}  // namespace tavrino::platform
