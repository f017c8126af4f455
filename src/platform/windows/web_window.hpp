#pragma once
// A decorated top-level window whose client area is one web view.

#include <windows.h>

#include <memory>
#include <optional>
#include <source_location>

#include "platform/desktop.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/web_view_layer.hpp"

namespace tavrino::platform::windows {

// Registers the window class; called once, before the first window.
Result<> register_web_window_class();

class Win32WebWindow final : public NativeWebWindow {
public:
    static Result<std::unique_ptr<Win32WebWindow>> create(WebViewLayer& layer,
                                                          const WindowSpec& window,
                                                          const WebViewSpec& web_view,
                                                          WebWindowEvents events);
    ~Win32WebWindow() override;
    Win32WebWindow(const Win32WebWindow&) = delete;
    Win32WebWindow& operator=(const Win32WebWindow&) = delete;

    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_fullscreen() const override;
    Result<bool> is_decorated() const override;
    Result<bool> is_visible() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<double> scale_factor() const override;
    Result<std::vector<MonitorArea>> monitors() const override;

    Result<> set_decorations(bool decorated) override;
    Result<> set_outer_position(PhysicalPosition position) override;
    Result<> set_inner_size(PhysicalSize size) override;
    Result<> maximize() override;
    Result<> set_fullscreen(bool fullscreen) override;
    Result<> show() override;
    Result<> unminimize() override;
    Result<> set_focus() override;
    Result<> close() override;

    // What the window was before it went full screen.
    struct WindowedState {
        LONG_PTR style = 0;
        WINDOWPLACEMENT placement{};
    };

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    Win32WebWindow(WebWindowEvents events, std::optional<double> min_width,
                   std::optional<double> min_height);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    // The errors of these two record the caller's line.
    Result<HWND> live_window(std::source_location where = std::source_location::current()) const;
    template <class Query>
    auto ask(Query query, std::source_location where = std::source_location::current()) const
        -> Result<decltype(query(HWND{}))>;
    void emit(const WindowEvent& event);
    void fit_web_view();

    WebWindowEvents events_;
    bool events_on_ = false;      // from the end of a successful creation
    bool close_pending_ = false;  // a close asked for during the creation
    std::optional<double> min_width_;
    std::optional<double> min_height_;
    std::optional<WindowedState> windowed_;  // set while full screen
    unique_hicon icon_;
    unique_hwnd window_;
    std::unique_ptr<WebView> web_view_;
};

}  // namespace tavrino::platform::windows
