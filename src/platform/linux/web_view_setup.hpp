#pragma once
// The web view of a window: its own web context on the profile folder, the
// settings of the product and the page scripts.

#include <webkit2/webkit2.h>

#include <memory>

#include "base/error.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace tavrino::platform::gtk {

struct WebViewParts {
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    GObjectPtr<WebKitWebView> view;  // own reference, floating one sunk
};

// Makes the web view; nothing is loaded yet.
Result<WebViewParts> make_web_view(const WebViewSpec& spec);

// Keeps the page from being zoomed by a pinch: touch sequences after the
// first one never reach the web view.
void keep_pinch_from_zooming(WebKitWebView* view);

// The web view's side of the page channel: the custom protocol "ipc" on its
// own web context (secure and CORS-enabled) and the messages that documents
// post through the web-process extension, both handed to `events`. The port
// lives as long as the web view; requests and messages still open when it
// goes are let go of unanswered.
struct PageChannelPort;
std::shared_ptr<PageChannelPort> connect_page_channel(const WebViewParts& parts,
                                                      const WebWindowEvents& events);

}  // namespace tavrino::platform::gtk
