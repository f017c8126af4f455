// The program's web-process extension. WebKitGTK loads it into every web
// process of the program's web views (the program names its folder).
//
// - Navigations: each request that the main frame sends for its own document
//   waits, before it is sent, for the program's navigation rule, asked over
//   the navigation channel; a refused or unanswered one fails without being
//   sent. Frames'
//   navigations and sub-resources are never asked about.
// - Posted messages: every document, frames included, gets the host's
//   message port window.webkit.messageHandlers.ipc; what it posts goes to
//   the program with the document's own address, and the answer script runs
//   in that document.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/web_process/main_frame_request.hpp"
#include "platform/linux/web_process_protocol.hpp"

namespace {

using namespace tavrino::platform::gtk::web_process;

// This process's end of the navigation channel; -1 when there is none, and
// then every main-frame navigation is cancelled.
int channel_fd = -1;
WebKitWebExtension* this_extension = nullptr;

void close_channel() {
    if (channel_fd >= 0) ::close(channel_fd);
    channel_fd = -1;
}

bool write_all(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::send(channel_fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Asks the program about one main-frame navigation and waits for its answer.
bool navigation_allowed(std::uint64_t page_id, std::string_view target) {
    if (channel_fd < 0 || target.size() > MAX_TARGET_LENGTH) return false;
    const QuestionHeader header{page_id, static_cast<std::uint32_t>(target.size()), 0};
    if (!write_all(&header, sizeof header) || !write_all(target.data(), target.size())) {
        close_channel();
        return false;
    }
    std::uint8_t answer = CANCEL;
    for (;;) {
        const ssize_t got = ::recv(channel_fd, &answer, 1, 0);
        if (got == 1) break;
        if (got < 0 && errno == EINTR) continue;
        close_channel();
        return false;
    }
    return answer == PROCEED;
}

const char* text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer) {
    RequestFacts facts;
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        if (const char* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest"))
            facts.fetch_destination = destination;
    }
    facts.target = text_or_empty(webkit_uri_request_get_uri(request));
    if (redirected_response != nullptr)
        facts.redirected_from = text_or_empty(webkit_uri_response_get_uri(redirected_response));
    facts.page_address = text_or_empty(webkit_web_page_get_uri(page));
    if (!is_main_frame_navigation(facts)) return FALSE;
    if (!navigation_allowed(webkit_web_page_get_id(page), facts.target))
        webkit_uri_request_set_uri(request, REFUSED_ADDRESS);
    return FALSE;
}

// -- posted messages -----------------------------------------------------------

// The frame a message port belongs to, held weakly: a frame removed while its
// message is on its way is simply gone when the answer comes.
struct FrameRef {
    GWeakRef frame;
    guint64 page_id;
};

FrameRef* new_frame_ref(WebKitFrame* frame, guint64 page_id) {
    auto* ref = g_new0(FrameRef, 1);
    g_weak_ref_init(&ref->frame, frame);
    ref->page_id = page_id;
    return ref;
}

void free_frame_ref(gpointer data) {
    auto* ref = static_cast<FrameRef*>(data);
    g_weak_ref_clear(&ref->frame);
    g_free(ref);
}

// One message on its way: the frame that posted it (weakly) and the
// document it was posted from. The answer runs only in that document, never
// in one the frame has loaded since.
struct PendingPost {
    GWeakRef frame;
    JSCContext* document;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingPost*>(data);
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&pending->frame));
    JSCContext* current = frame != nullptr ? webkit_frame_get_js_context(frame) : nullptr;
    if (reply != nullptr && current != nullptr && current == pending->document) {
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
            const char* script = nullptr;
            g_variant_get(parameters, "(&s)", &script);
            if (script != nullptr && *script != '\0') {
                JSCValue* value = jsc_context_evaluate(current, script, -1);
                if (value != nullptr) g_object_unref(value);
            }
        }
    }
    if (current != nullptr) g_object_unref(current);
    if (frame != nullptr) g_object_unref(frame);
    if (reply != nullptr) g_object_unref(reply);
    g_weak_ref_clear(&pending->frame);
    g_object_unref(pending->document);
    g_free(pending);
}

void post_message(JSCValue* value, gpointer data) {
    auto* ref = static_cast<FrameRef*>(data);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame));
    if (frame == nullptr) return;
    WebKitWebPage* page = webkit_web_extension_get_page(this_extension, ref->page_id);
    JSCContext* document = webkit_frame_get_js_context(frame);
    if (page != nullptr && document != nullptr) {
        char* text = jsc_value_to_string(value);
        // The document's address as the engine holds it, never the page's words.
        GVariant* parameters =
            g_variant_new("(ss)", text, text_or_empty(webkit_frame_get_uri(frame)));
        g_free(text);
        auto* pending = g_new0(PendingPost, 1);
        g_weak_ref_init(&pending->frame, frame);
        pending->document = document;  // the reference is the pending post's
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(POSTED_MESSAGE, parameters), nullptr, on_reply, pending);
    } else if (document != nullptr) {
        g_object_unref(document);
    }
    g_object_unref(frame);
}

// A new document's global object: its message port, read-only.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context == nullptr) return;
    JSCValue* post = jsc_value_new_function(context, "postMessage", G_CALLBACK(post_message),
                                            new_frame_ref(frame, webkit_web_page_get_id(page)),
                                            free_frame_ref, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    JSCValue* port = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_define_property_data(port, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE, post);
    JSCValue* define = jsc_context_evaluate(
        context,
        "(function (port) {"
        "  var fixed = function (object, name, value) {"
        "    Object.defineProperty(object, name, {value: value, writable: false,"
        "                                         configurable: false, enumerable: false});"
        "    return value;"
        "  };"
        "  var webkit = window.webkit || fixed(window, 'webkit', {});"
        "  var handlers = webkit.messageHandlers || fixed(webkit, 'messageHandlers', {});"
        "  fixed(handlers, 'ipc', Object.freeze(port));"
        "})",
        -1);
    if (define != nullptr && jsc_value_is_function(define)) {
        JSCValue* done = jsc_value_function_call(define, JSC_TYPE_VALUE, port, G_TYPE_NONE);
        if (done != nullptr) g_object_unref(done);
    }
    if (define != nullptr) g_object_unref(define);
    g_object_unref(port);
    g_object_unref(post);
    g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

// Opens the navigation channel and sends the program its other end.
void open_channel(WebKitWebExtension* extension) {
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return;
    channel_fd = ends[0];
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes it
    webkit_web_extension_send_message_to_context(
        extension,
        webkit_user_message_new_with_fd_list(NAVIGATION_CHANNEL_MESSAGE, nullptr, descriptors),
        nullptr, nullptr, nullptr);
    g_object_unref(descriptors);
}

}  // namespace

// The entry WebKitGTK calls when it loads the extension.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data);

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant*) {
    this_extension = extension;
    open_channel(extension);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
