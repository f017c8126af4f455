#pragma once
// The web view inside a web window's client area, as the window sees it.
// The runtime layer (webview2/web_view_layer.cpp) implements it on the
// installed WebView2 runtime.

#include <windows.h>

#include <memory>

#include "base/error.hpp"
#include "platform/desktop.hpp"

namespace tavrino::platform::windows {

class WebView {
public:
    virtual ~WebView() = default;
    // Fills `area` of the parent's client area.
    virtual void set_bounds(const RECT& area) = 0;
    // Moves the keyboard focus into the view.
    virtual void focus() = 0;
    // Hidden while the window is minimised.
    virtual void set_visible(bool) {}
    // The window moved on the screen.
    virtual void parent_moved() {}
    // The window is being destroyed; the view is released after it.
    virtual void parent_destroying() {}
};

class WebViewLayer {
public:
    virtual ~WebViewLayer() = default;
    // Creates the view as a child of `parent` and starts the first
    // navigation, to spec.start_address, after `events.navigation_starting`
    // is attached. `events` outlives the view.
    virtual Result<std::unique_ptr<WebView>> create_web_view(HWND parent, const WebViewSpec& spec,
                                                             const WebWindowEvents& events) = 0;
};

// The layer this program links. Called once, when the desktop is created, on
// the main thread: the runtime layer asks for the installed runtime here and
// keeps the answer for the life of the process.
std::unique_ptr<WebViewLayer> create_web_view_layer();

}  // namespace tavrino::platform::windows
