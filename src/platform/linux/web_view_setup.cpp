#include "platform/linux/web_view_setup.hpp"

#include <array>
#include <string>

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

GObjectPtr<WebKitWebContext> make_context(const WebViewSpec& spec) {
    auto manager = make_data_manager(spec);
    GObjectPtr<WebKitWebContext> context(
        manager ? webkit_web_context_new_with_website_data_manager(manager.get())
                : webkit_web_context_new());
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
    // Media may start without a user gesture.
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
    parts.context = make_context(spec);
    parts.content = make_content(spec);
    auto settings = make_settings();
    GtkWidget* widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context.get(), "settings",
                     settings.get(), "user-content-manager", parts.content.get(), nullptr));
    if (widget == nullptr) return fail("the web view could not be created");
    parts.view = take_reference(WEBKIT_WEB_VIEW(widget));
    return parts;
}

void keep_pinch_from_zooming(WebKitWebView* view) {
    g_signal_connect(view, "touch-event", G_CALLBACK(filter_touch), nullptr);
}

}  // namespace tavrino::platform::gtk
