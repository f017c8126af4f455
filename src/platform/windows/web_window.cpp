/*
 * Runs a top-level Win32 window that hosts a web view and turns window messages into WindowEvents.
 * The class must be registered before a window is created; creation then binds the object to its
 * window through GWLP_USERDATA, and window_proc uses that slot to pass messages to handle. Window
 * events stay off until the web view exists, and a close request arriving earlier is put off until
 * then. Queries and commands first check that the window is still alive, because the system can
 * destroy it while the object lives on. Window event handlers may run inside a system call made
 * here and may release the object, so code after such a call has to be careful with members.
 */
#include "platform/windows/web_window.hpp"

#include <array>
#include <source_location>
#include <type_traits>
#include <utility>

#include "platform/windows/dpi.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/window_icon.hpp"

namespace tavrino::platform::windows {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"TavrinoWebWindow";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WINDOW_EX_STYLE = 0;
// The bits that set_decorations switches together: the title bar with its border, and the sizing
// frame.
constexpr LONG_PTR FRAME_STYLES = WS_CAPTION | WS_THICKFRAME;

// The executable's own handle. Class registration and window creation both use it, because a
// window class is looked up by name and instance together.
HINSTANCE this_module() {
    return ::GetModuleHandleW(nullptr);
}

// The other fields keep their defaults; the caller fills in the one that belongs to the kind.
WindowEvent event_of(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

// `what` and the system's description of the last error, at the caller's line.
Error system_failure(const char* what,
                     std::source_location where = std::source_location::current()) {
    return Error{std::string(what) + ": " + describe_last_error(), where};
}

// Called once per monitor; `data` is the vector from monitors(). Positions can be negative: a
// monitor to the left of the primary with edges -1920 and 0 gives x = -1920 and a width of 1920.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        reinterpret_cast<std::vector<MonitorArea>*>(data)->push_back(
            MonitorArea{PhysicalPosition{r.left, r.top},
                        PhysicalSize{static_cast<std::uint32_t>(r.right - r.left),
                                     static_cast<std::uint32_t>(r.bottom - r.top)}});
    }
    // Continues the enumeration even after a monitor whose details could not be read; that one is
    // just left out. FALSE would stop it and make EnumDisplayMonitors report failure.
    return TRUE;
}

// Brings the window to the foreground, unless it is hidden, minimised or
// there already. When the system refuses the foreground (another program's
// window has the user's attention), one press and release of the left Alt
// key, input the system counts as the user's, lets the second attempt
// through. No result is looked at.
void give_window_focus(HWND window) {
    if (!::IsWindowVisible(window) || ::IsIconic(window) || ::GetForegroundWindow() == window)
        return;
    if (::SetForegroundWindow(window)) return;
    const auto scan = static_cast<WORD>(::MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC));
    std::array<INPUT, 2> alt{};
    for (INPUT& input : alt) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_LMENU;
        input.ki.wScan = scan;
        input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    // Both entries start out as the same key press; this makes the second one the release, so that
    // Alt does not stay down.
    alt[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    ::SendInput(static_cast<UINT>(alt.size()), alt.data(), sizeof(INPUT));
    ::SetForegroundWindow(window);
}

}  // namespace

Result<> register_web_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32WebWindow::window_proc;
    window_class.hInstance = this_module();
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The system wants a colour index used as a brush to be raised by one.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    // A class that is already registered counts as success, so calling this again does no harm.
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected(system_failure("cannot register the window class"));
    }
    return {};
}

Win32WebWindow::Win32WebWindow(WebWindowEvents events, std::optional<double> min_width,
                               std::optional<double> min_height)
    : events_(std::move(events)), min_width_(min_width), min_height_(min_height) {}

// Clearing the slot sends the window's remaining messages to DefWindowProcW instead of a
// half-destroyed object. Releasing the object therefore emits no destroyed event.
Win32WebWindow::~Win32WebWindow() {
    // The window outlives this object by a few messages; none reach it.
    if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

Result<std::unique_ptr<Win32WebWindow>> Win32WebWindow::create(WebViewLayer& layer,
                                                               const WindowSpec& spec,
                                                               const WebViewSpec& web_view,
                                                               WebWindowEvents events) {
    // Held by unique_ptr from the start, so each early return below also releases whatever the
    // object has taken over, the window included.
    std::unique_ptr<Win32WebWindow> self(
        new Win32WebWindow(std::move(events), spec.min_width, spec.min_height));
    if (spec.icon != nullptr) {
        auto icon = create_window_icon(*spec.icon);
        if (!icon) return std::unexpected(std::move(icon.error()));
        self->icon_ = std::move(*icon);
    }

    // The first size follows the primary monitor's scale, wherever the
    // system then places the window.
    const UINT dpi = primary_monitor_dpi();
    const SIZE client{to_physical(spec.content_size.width, dpi),
                      to_physical(spec.content_size.height, dpi)};
    // The content size is meant for the client area, while CreateWindowExW takes the outer size,
    // so the frame is added here.
    const SIZE outer = outer_size_for_client(client, WINDOW_STYLE, WINDOW_EX_STYLE, dpi);
    const std::wstring title = to_wide(spec.title);
    // WM_NCCREATE hands the window to `self`, which owns it from then on.
    HWND window = ::CreateWindowExW(WINDOW_EX_STYLE, WINDOW_CLASS, title.c_str(), WINDOW_STYLE,
                                    CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr,
                                    nullptr, this_module(), self.get());
    if (window == nullptr) return std::unexpected(system_failure("cannot create the window"));
    if (self->icon_) {
        ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
        ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_.get()));
    }
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    ::SetFocus(window);

    // The view gets the object's own events_, not the parameter, which has been moved from.
    // Messages can be handled during this call; web_view_ is still null then, so the handlers test
    // it.
    auto view = layer.create_web_view(window, web_view, self->events_);
    if (!view) return std::unexpected(std::move(view.error()));
    self->web_view_ = std::move(*view);
    // Size messages that arrived during the creation found no view, so the bounds are set once
    // here.
    self->fit_web_view();
    self->web_view_->focus();
    // Switched on only now, so that no window event reaches the caller's handler before the view
    // is in place.
    self->events_on_ = true;
    // Posted rather than sent: the close is handled from the message queue, after this function
    // has returned the object to its caller.
    if (self->close_pending_) ::PostMessageW(window, WM_CLOSE, 0, 0);
    return self;
}

LRESULT CALLBACK Win32WebWindow::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The first message that carries the object pointer given to CreateWindowExW. Both the slot
    // and window_ are set before the message goes on to handle, which reads window_. It still
    // reaches DefWindowProcW there, whose result lets the creation continue.
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* owner = static_cast<Win32WebWindow*>(created->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        owner->window_ = unique_hwnd(window);
    }
    auto* self = reinterpret_cast<Win32WebWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // True for messages before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and for those
    // after the destructor or WM_NCDESTROY has cleared the slot.
    if (self == nullptr) return ::DefWindowProcW(window, message, w, l);
    return self->handle(message, w, l);
}

void Win32WebWindow::emit(const WindowEvent& event) {
    if (events_on_ && events_.window_event) events_.window_event(event);
}

// Does nothing until the view exists. A client rectangle starts at 0,0, so it can serve directly
// as the view's bounds.
void Win32WebWindow::fit_web_view() {
    RECT client{};
    if (web_view_ && ::GetClientRect(window_.get(), &client)) web_view_->set_bounds(client);
}

// Cases that return 0 have dealt with the message fully; those that break also want the system's
// default handling. The handle is kept in a local because members may be gone once an event
// handler has run.
LRESULT Win32WebWindow::handle(UINT message, WPARAM w, LPARAM l) {
    const HWND window = window_.get();
    switch (message) {
        case WM_GETMINMAXINFO: {
            // Without a minimum the system's own limits apply.
            if (!min_width_ && !min_height_) break;
            const UINT dpi = window_dpi(window);
            const SIZE client{min_width_ ? to_physical(*min_width_, dpi) : 0,
                              min_height_ ? to_physical(*min_height_, dpi) : 0};
            // Uses the window's present styles, since the frame to add depends on them. An axis
            // without a minimum enters as 0 and its limit is not written: with only a minimum
            // width, just ptMinTrackSize.x changes.
            const SIZE outer = outer_size_for_client(
                client, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            if (min_width_) info->ptMinTrackSize.x = outer.cx;
            if (min_height_) info->ptMinTrackSize.y = outer.cy;
            return 0;
        }
        case WM_SIZE:
            if (web_view_) web_view_->set_visible(w != SIZE_MINIMIZED);
            // A minimised window reports a size of 0 by 0. The view is hidden instead of being
            // shrunk to that, and keeps its last bounds; the resized event is still emitted.
            if (w != SIZE_MINIMIZED) fit_web_view();
            {
                WindowEvent event = event_of(WindowEventKind::resized);
                // The new client size is packed into one value, width in the low word: 0x02D00500
                // is 1280 by 720.
                event.size = PhysicalSize{LOWORD(l), HIWORD(l)};
                emit(event);
            }
            return 0;
        case WM_MOVE: {
            if (web_view_) web_view_->parent_moved();
            RECT outer{};
            // The message itself carries the client area's position, but the event reports the
            // outer corner, as outer_position does.
            if (::GetWindowRect(window, &outer)) {
                WindowEvent event = event_of(WindowEventKind::moved);
                event.position = PhysicalPosition{outer.left, outer.top};
                emit(event);
            }
            return 0;
        }
        case WM_ACTIVATE: {
            WindowEvent event = event_of(WindowEventKind::focus_changed);
            event.focused = LOWORD(w) != WA_INACTIVE;
            emit(event);
            // The default handling gives an activated window the keyboard focus, and WM_SETFOCUS
            // then passes it on to the page.
            break;
        }
        case WM_SETFOCUS:
            // The keyboard focus belongs in the page.
            if (web_view_) web_view_->focus();
            return 0;
        case WM_DPICHANGED: {
            // The system proposes a rectangle that suits the new scale. Applying it sends the size
            // and move messages at once, so the events they cause come before scale_changed.
            const RECT* suggested = reinterpret_cast<const RECT*>(l);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            WindowEvent event = event_of(WindowEventKind::scale_changed);
            // With Windows' base of 96 DPI, 144 gives a scale of 1.5.
            event.scale = static_cast<double>(LOWORD(w)) / BASE_DPI;
            emit(event);
            return 0;
        }
        case WM_CLOSE:
            // While the web view is being created (its nested wait), the
            // close waits for the end of the creation, which asks again.
            if (!events_on_) {
                close_pending_ = true;
                return 0;
            }
            // The event is a notice, not a question: the handler has no way to refuse, and the
            // window is destroyed afterwards if it still exists.
            emit(event_of(WindowEventKind::close_requested));
            // The handler may have released this object, and the window with it.
            if (::IsWindow(window)) ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Children still exist at this point, so the view hears of the end before its own
            // window goes.
            if (web_view_) web_view_->parent_destroying();
            break;
        case WM_NCDESTROY: {
            // The system has destroyed the window; nothing is left to release.
            (void)window_.release();
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // The handler may release this object: run a copy of it.
            if (events_on_ && events_.window_event) {
                auto handler = events_.window_event;
                handler(event_of(WindowEventKind::destroyed));
            }
            return ::DefWindowProcW(window, message, w, l);
        }
        default:
            break;
    }
    return ::DefWindowProcW(window, message, w, l);
}

// Guards the methods that need a handle: window_ becomes empty in WM_NCDESTROY, which can come
// long before this object is released.
Result<HWND> Win32WebWindow::live_window(std::source_location where) const {
    if (!window_) return fail("the window is gone", where);
    return window_.get();
}

// The answer of `query` about the live window, or the error that it is gone.
template <class Query>
auto Win32WebWindow::ask(Query query, std::source_location where) const
    -> Result<decltype(query(HWND{}))> {
    auto window = live_window(where);
    if (!window) return std::unexpected(std::move(window.error()));
    if constexpr (std::is_void_v<decltype(query(HWND{}))>) {
        query(*window);
        return {};
    } else {
        return query(*window);
    }
}

Result<bool> Win32WebWindow::is_maximized() const {
    return ask([](HWND h) { return ::IsZoomed(h) != FALSE; });
}

Result<bool> Win32WebWindow::is_minimized() const {
    return ask([](HWND h) { return ::IsIconic(h) != FALSE; });
}

Result<bool> Win32WebWindow::is_fullscreen() const {
    // windowed_ holds the saved state exactly while the window is full screen. The handle is
    // unused, but ask still reports a window that is gone.
    return ask([this](HWND) { return windowed_.has_value(); });
}

Result<bool> Win32WebWindow::is_decorated() const {
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the comparison is with the
    // whole value; a border alone does not count. Full screen removes both, so the answer is then
    // false.
    return ask(
        [](HWND h) { return (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; });
}

Result<bool> Win32WebWindow::is_visible() const {
    return ask([](HWND h) { return ::IsWindowVisible(h) != FALSE; });
}

Result<PhysicalSize> Win32WebWindow::inner_size() const {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    RECT client{};
    if (!::GetClientRect(*window, &client))
        return std::unexpected(system_failure("cannot read the window's size"));
    // A client rectangle has its left and top at 0, so right and bottom are the width and height.
    return PhysicalSize{static_cast<std::uint32_t>(client.right),
                        static_cast<std::uint32_t>(client.bottom)};
}

Result<PhysicalPosition> Win32WebWindow::outer_position() const {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    RECT outer{};
    if (!::GetWindowRect(*window, &outer))
        return std::unexpected(system_failure("cannot read the window's position"));
    return PhysicalPosition{outer.left, outer.top};
}

Result<double> Win32WebWindow::scale_factor() const {
    return ask([](HWND h) { return static_cast<double>(window_dpi(h)) / BASE_DPI; });
}

// Needs no live window, so it also answers after the window is gone.
Result<std::vector<MonitorArea>> Win32WebWindow::monitors() const {
    std::vector<MonitorArea> areas;
    if (!::EnumDisplayMonitors(nullptr, nullptr, collect_monitor,
                               reinterpret_cast<LPARAM>(&areas))) {
        return std::unexpected(system_failure("cannot list the monitors"));
    }
    return areas;
}

Result<> Win32WebWindow::set_decorations(bool decorated) {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    LONG_PTR style = ::GetWindowLongPtrW(*window, GWL_STYLE);
    // Only the frame bits change; the rest of the style, such as visibility, is carried over.
    style = decorated ? (style | FRAME_STYLES) : (style & ~FRAME_STYLES);
    ::SetWindowLongPtrW(*window, GWL_STYLE, style);
    // A changed style does not reach the frame by itself; SWP_FRAMECHANGED makes the system work
    // it out again. The zeros are ignored because of the NOMOVE and NOSIZE flags.
    if (!::SetWindowPos(
            *window, nullptr, 0, 0, 0, 0,
            SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return std::unexpected(system_failure("cannot change the window's frame"));
    }
    return {};
}

Result<> Win32WebWindow::set_outer_position(PhysicalPosition position) {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    if (!::SetWindowPos(*window, nullptr, position.x, position.y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return std::unexpected(system_failure("cannot move the window"));
    }
    return {};
}

Result<> Win32WebWindow::set_inner_size(PhysicalSize size) {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    // The counterpart of inner_size: takes a client size and adds the frame for the present styles
    // and scale, because SetWindowPos works on the outer size.
    const SIZE outer = outer_size_for_client(
        SIZE{static_cast<LONG>(size.width), static_cast<LONG>(size.height)},
        static_cast<DWORD>(::GetWindowLongPtrW(*window, GWL_STYLE)),
        static_cast<DWORD>(::GetWindowLongPtrW(*window, GWL_EXSTYLE)), window_dpi(*window));
    if (!::SetWindowPos(*window, nullptr, 0, 0, outer.cx, outer.cy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return std::unexpected(system_failure("cannot resize the window"));
    }
    return {};
}

Result<> Win32WebWindow::maximize() {
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so there
    // is no result to pass on.
    return ask([](HWND h) { ::ShowWindow(h, SW_MAXIMIZE); });
}

Result<> Win32WebWindow::set_fullscreen(bool fullscreen) {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    // A request for the present state changes nothing. Entering twice would otherwise overwrite
    // the saved windowed state with the full-screen one.
    if (fullscreen == windowed_.has_value()) return {};
    if (fullscreen) {
        // Style and placement are read before anything is changed, so a failure here leaves the
        // window as it was. The placement also records whether it was maximised.
        WindowedState saved;
        saved.style = ::GetWindowLongPtrW(*window, GWL_STYLE);
        saved.placement.length = sizeof saved.placement;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!::GetWindowPlacement(*window, &saved.placement) ||
            !::GetMonitorInfoW(::MonitorFromWindow(*window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            return std::unexpected(system_failure("cannot make the window full screen"));
        }
        ::SetWindowLongPtrW(*window, GWL_STYLE, (saved.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        // rcMonitor is the whole monitor, taskbar area included; the work area would leave that
        // strip free.
        const RECT& area = monitor.rcMonitor;
        ::SetWindowPos(*window, HWND_TOP, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        windowed_ = saved;
        return {};
    }
    if (!windowed_) return {};
    const WindowedState saved = *windowed_;
    // Cleared before the calls below, because they can emit events: a handler that asks
    // is_fullscreen then already gets false.
    windowed_.reset();
    ::SetWindowLongPtrW(*window, GWL_STYLE, saved.style);
    ::SetWindowPlacement(*window, &saved.placement);
    ::SetWindowPos(*window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    return {};
}

Result<> Win32WebWindow::show() {
    return ask([](HWND h) { ::ShowWindow(h, SW_SHOW); });
}

Result<> Win32WebWindow::unminimize() {
    return ask([](HWND h) {
        // SW_RESTORE would also bring a maximised window back to its normal size, so it is used
        // only on a minimised one.
        if (::IsIconic(h)) ::ShowWindow(h, SW_RESTORE);
    });
}

Result<> Win32WebWindow::set_focus() {
    return ask([](HWND h) { give_window_focus(h); });
}

// Destroys the window directly, without a close_requested event. WM_DESTROY and WM_NCDESTROY are
// handled inside the call, so the destroyed event has run before it returns, and no member may be
// used after that. DestroyWindow works only on the thread that created the window.
Result<> Win32WebWindow::close() {
    auto window = live_window();
    if (!window) return std::unexpected(window.error());
    // Destroying it may release this object (the destroyed event).
    if (!::DestroyWindow(*window))
        return std::unexpected(system_failure("cannot close the window"));
    return {};
}

}  // namespace tavrino::platform::windows
