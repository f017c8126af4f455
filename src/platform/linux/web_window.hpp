#pragma once
// A GtkWindow whose only child is a WebKitWebView.

#include <memory>

#include "base/error.hpp"
#include "platform/desktop.hpp"

namespace tavrino::platform::gtk {

Result<std::unique_ptr<NativeWebWindow>> create_web_window(const WindowSpec& window,
                                                           const WebViewSpec& web_view,
                                                           WebWindowEvents events);

}  // namespace tavrino::platform::gtk
