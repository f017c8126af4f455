#include "platform/linux/web_view_setup.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/navigation_channel.hpp"
#include "platform/linux/web_process_protocol.hpp"

namespace tavrino::platform::gtk {
namespace {

GObjectPtr<WebKitWebsiteDataManager> make_data_manager(const WebViewSpec& spec) {
    if (!spec.data_folder) return GObjectPtr<WebKitWebsiteDataManager>();
    const std::string data = spec.data_folder->string();
    const std::string cache = (*spec.data_folder / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    // Cookies last between runs, like the rest of the profile.
    const std::string cookies = (*spec.data_folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

Result<GObjectPtr<WebKitWebContext>> make_context(const WebViewSpec& spec) {
    // Without the extension no navigation could be told from a frame's.
    auto extension_folder = web_process_extension_folder();
    if (!extension_folder) return std::unexpected(std::move(extension_folder.error()));
    auto manager = make_data_manager(spec);
    GObjectPtr<WebKitWebContext> context(
        manager ? webkit_web_context_new_with_website_data_manager(manager.get())
                : webkit_web_context_new());
    // Set before the context starts its first web process.
    webkit_web_context_set_web_extensions_directory(context.get(), extension_folder->c_str());
    if (!spec.language.empty()) {
        const std::array<const char*, 2> languages{spec.language.c_str(), nullptr};
        webkit_web_context_set_preferred_languages(context.get(), languages.data());
    }
    return context;
}

GObjectPtr<WebKitSettings> make_settings() {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_enable_javascript(s, TRUE);
    // No developer tools, and so no "Inspect Element" in the context menu.
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    // Every window.open() reaches the new-window handler, which opens nothing;
    // WebKit's own pop-up blocker would drop those without a gesture unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    // Media may start without a user gesture (with sound: the web view's
    // site policy allows autoplay, see make_web_view).
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    return settings;
}

GObjectPtr<WebKitUserContentManager> make_content(const WebViewSpec& spec) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const std::string& source : spec.page_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    return content;
}

// The touch sequence the web view follows; others are swallowed.
constexpr const char* FIRST_TOUCH_KEY = "tavrino-first-touch";

gboolean filter_touch(GtkWidget* widget, GdkEvent* event, gpointer) {
    GdkEventSequence* sequence = gdk_event_get_event_sequence(event);
    auto* first =
        static_cast<GdkEventSequence*>(g_object_get_data(G_OBJECT(widget), FIRST_TOUCH_KEY));
    switch (event->type) {
        case GDK_TOUCH_BEGIN:
            if (first != nullptr) return TRUE;
            g_object_set_data(G_OBJECT(widget), FIRST_TOUCH_KEY, sequence);
            return FALSE;
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
            if (sequence != first) return TRUE;
            g_object_set_data(G_OBJECT(widget), FIRST_TOUCH_KEY, nullptr);
            return FALSE;
        default:
            return sequence != first ? TRUE : FALSE;
    }
}

}  // namespace

Result<WebViewParts> make_web_view(const WebViewSpec& spec) {
    WebViewParts parts;
    auto context = make_context(spec);
    if (!context) return std::unexpected(std::move(context.error()));
    parts.context = std::move(*context);
    parts.content = make_content(spec);
    auto settings = make_settings();
    // Media with sound starts without a gesture too (the engine's default
    // lets only muted media start by itself).
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GtkWidget* widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context.get(), "settings", settings.get(),
        "user-content-manager", parts.content.get(), "website-policies", policies.get(), nullptr));
    if (widget == nullptr) return fail("the web view could not be created");
    parts.view = take_reference(WEBKIT_WEB_VIEW(widget));
    return parts;
}

void keep_pinch_from_zooming(WebKitWebView* view) {
    g_signal_connect(view, "touch-event", G_CALLBACK(filter_touch), nullptr);
}

}  // namespace tavrino::platform::gtk

namespace tavrino::platform::gtk {

struct PageChannelPort {
    std::function<void(SchemeRequest, SchemeResponder)> page_request;
    std::function<void(std::string_view, std::string_view, PageScriptRunner)> message_posted;
    WebKitWebView* view = nullptr;  // owned by the window
};

namespace {

constexpr const char* PAGE_CHANNEL_SCHEME = "ipc";

using WeakPort = std::weak_ptr<PageChannelPort>;

void free_weak_port_notify(gpointer data) {
    delete static_cast<WeakPort*>(data);
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    std::array<std::uint8_t, 16384> chunk{};
    for (;;) {
        const gssize got =
            g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, nullptr);
        if (got <= 0) break;
        body.insert(body.end(), chunk.begin(), chunk.begin() + got);
    }
    return body;
}

void collect_header(const char* name, const char* value, gpointer data) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(name, value);
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes them
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void finish_unanswered(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "not answered");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// One request of the page, open until answered. When the shell lets go of
// it without an answer (a command dropped for its key), it is finished at
// once as failed: the page reads nothing from it, and the request with its
// body is released instead of staying until the web view goes.
class OpenRequest {
public:
    OpenRequest(WebKitURISchemeRequest* request, WeakPort port)
        : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))),
          port_(std::move(port)) {}
    ~OpenRequest() {
        if (request_ && !port_.expired()) finish_unanswered(request_.get());
    }
    OpenRequest(const OpenRequest&) = delete;
    OpenRequest& operator=(const OpenRequest&) = delete;

    void answer(SchemeResponse response) {
        auto request = std::move(request_);
        if (!request || port_.expired()) return;  // answered, or the web view is gone
        finish(request.get(), std::move(response));
    }

private:
    GObjectPtr<WebKitURISchemeRequest> request_;
    WeakPort port_;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto port = static_cast<WeakPort*>(data)->lock();
    if (!port || !port->page_request) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "no page channel");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    SchemeRequest read;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    read.method = method != nullptr ? method : "GET";
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    read.address = uri != nullptr ? uri : "";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(headers, collect_header, &read.headers);
    read.body = read_body(request);

    auto open = std::make_shared<OpenRequest>(request, WeakPort(port));
    SchemeResponder respond = [open](SchemeResponse response) {
        open->answer(std::move(response));
    };
    port->page_request(std::move(read), std::move(respond));
}

// The reply to one posted message: the script the shell runs in the
// document that posted it, sent at most once; an empty one when the shell
// lets go of the message without a script, so that the web process
// releases its side.
class PostedReply {
public:
    explicit PostedReply(WebKitUserMessage* message)
        : message_(static_cast<WebKitUserMessage*>(g_object_ref(message))) {}
    ~PostedReply() { send(""); }
    PostedReply(const PostedReply&) = delete;
    PostedReply& operator=(const PostedReply&) = delete;

    void send(const std::string& script) {
        auto message = std::move(message_);
        if (!message) return;
        webkit_user_message_send_reply(
            message.get(), webkit_user_message_new(web_process::POSTED_MESSAGE,
                                                   g_variant_new("(s)", script.c_str())));
    }

private:
    GObjectPtr<WebKitUserMessage> message_;
};

gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), web_process::POSTED_MESSAGE) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    auto reply = std::make_shared<PostedReply>(message);
    const auto port = static_cast<WeakPort*>(data)->lock();
    if (!port || !port->message_posted || parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
        return TRUE;
    const char* text = nullptr;
    const char* document = nullptr;
    g_variant_get(parameters, "(&s&s)", &text, &document);
    PageScriptRunner run = [reply](const std::string& script) { reply->send(script); };
    port->message_posted(text, document, std::move(run));
    return TRUE;
}

}  // namespace

std::shared_ptr<PageChannelPort> connect_page_channel(const WebViewParts& parts,
                                                      const WebWindowEvents& events) {
    auto port = std::make_shared<PageChannelPort>();
    port->page_request = events.page_request;
    port->message_posted = events.message_posted;
    port->view = parts.view.get();

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(parts.context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_CHANNEL_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_CHANNEL_SCHEME);
    webkit_web_context_register_uri_scheme(parts.context.get(), PAGE_CHANNEL_SCHEME,
                                           on_scheme_request, new WeakPort(port),
                                           free_weak_port_notify);

    // Posted messages come from the web-process extension, which gives every
    // document its port and tells the document's own address.
    g_signal_connect_data(
        parts.view.get(), "user-message-received", G_CALLBACK(on_page_message), new WeakPort(port),
        [](gpointer data, GClosure*) { delete static_cast<WeakPort*>(data); }, GConnectFlags{});
    return port;
}

}  // namespace tavrino::platform::gtk
