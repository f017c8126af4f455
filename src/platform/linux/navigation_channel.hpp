#pragma once
// The program's side of the web-process extension: where the extension is
// found, and the channel on which the extension asks about the main frame's
// navigations before their requests are sent.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace tavrino::platform::gtk {

// The folder of the web-process extension beside the program, once the
// extension file there has been found and loads; otherwise an error that
// names the file.
Result<std::filesystem::path> web_process_extension_folder();

// Answers the questions of the web processes of one web view's context with
// `ask`, the navigation rule. Until a web process has opened its channel,
// no navigation of the web view proceeds: the policy decisions handed to
// `hold_until_ready` wait for it.
class NavigationChannel {
public:
    using Ask = std::function<bool(std::string_view target)>;

    NavigationChannel(WebKitWebContext* context, WebKitWebView* view, Ask ask);
    ~NavigationChannel();
    NavigationChannel(const NavigationChannel&) = delete;
    NavigationChannel& operator=(const NavigationChannel&) = delete;

    // Lets `decision` proceed now or, before any channel is open, once one is.
    void hold_until_ready(WebKitPolicyDecision* decision);

private:
    struct Channel {
        int fd = -1;
        guint watch = 0;
        std::string pending;  // what has come of the next questions
    };

    static gboolean on_context_message(WebKitWebContext* context, WebKitUserMessage* message,
                                       gpointer data);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer data);
    static gboolean on_wait_over(gpointer data);
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
    void open(int fd);
    void close(int fd);
    bool answer(int fd);

    WebKitWebContext* context_;  // owned by the window's web view parts
    WebKitWebView* view_;
    Ask ask_;
    std::vector<Channel> channels_;
    std::vector<GObjectPtr<WebKitPolicyDecision>> held_;
    guint wait_timer_ = 0;
    bool ready_ = false;
};

}  // namespace tavrino::platform::gtk
