/*
 * Puts one WebKit web view into a GTK 3 top-level window and offers it through the
 * platform-neutral window interface. The factory at the end makes the web view first, then the
 * window object, then wires the signals, starts the first load and shows the window. From there
 * commands go straight to GTK, while GTK and WebKit signals enter static handlers that get the
 * object as their data and pass events on to the caller's callbacks. GTK counts in logical pixels
 * and the interface in device pixels, so sizes and positions are multiplied by the scale on the
 * way out and divided on the way in. Once GTK has destroyed the window, its commands and queries
 * return an error.
 */
#include "platform/linux/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <source_location>
#include <utility>

#include "platform/linux/file_drop.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/navigation_channel.hpp"
#include "platform/linux/web_view_setup.hpp"

namespace tavrino::platform::gtk {
namespace {

// Sets the kind alone; the handler that sends the event fills in the one field that belongs to
// that kind.
WindowEvent event_of(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

// The longest side of an X11 window.
constexpr std::uint32_t MAX_SIDE = 32767;

// Rounds to the nearest whole pixel, halves away from zero: 799.5 becomes 800, where a plain cast
// would give 799.
int to_logical(double length) {
    return static_cast<int>(std::lround(length));
}

// Expects tightly packed RGBA, four bytes a pixel without row padding: a 32 by 32 icon has a
// stride of 128 and needs exactly 4096 bytes. Any other length, or a zero side, gives an empty
// pointer, since GdkPixbuf would otherwise read rows that are not there.
GObjectPtr<GdkPixbuf> make_pixbuf(const IconImage& icon) {
    const std::size_t stride = std::size_t{icon.width} * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != stride * icon.height) {
        return GObjectPtr<GdkPixbuf>();
    }
    // g_bytes_new copies the pixels, so the icon need not outlive this call.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(stride)));
    g_bytes_unref(bytes);  // the pixbuf holds its own reference
    return pixbuf;
}

class GtkWebWindow final : public NativeWebWindow {
public:
    // No GTK window exists yet: window_ stays empty until build() runs, and check_alive() fails
    // until then.
    GtkWebWindow(WebViewParts parts, WebWindowEvents events)
        : parts_(std::move(parts)), events_(std::move(events)) {}

    // The helpers attached to the view go first, while the view still exists. The handlers are
    // disconnected before the window is destroyed, so on_destroy cannot run on a half-destroyed
    // object; a window released by its owner therefore sends no destroyed event.
    ~GtkWebWindow() override {
        drop_.reset();
        navigation_.reset();
        if (window_) g_signal_handlers_disconnect_by_data(window_.get(), this);
        g_signal_handlers_disconnect_by_data(parts_.view.get(), this);
        // When the user closed the window, GTK has already destroyed it and destroyed_ is set;
        // only a window still standing is destroyed here.
        if (window_ && !destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }

    // The signal handlers hold this object's address, so it can be neither copied nor moved.
    GtkWebWindow(const GtkWebWindow&) = delete;
    GtkWebWindow& operator=(const GtkWebWindow&) = delete;

    // Called once, right after construction. Everything that answers the page is connected before
    // the load starts, and the window is shown after that.
    void build(const WindowSpec& spec, const std::string& start_address) {
        window_ = take_reference(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
        GtkWindow* window = window_.get();
        gtk_window_set_title(window, spec.title.c_str());
        gtk_window_set_default_size(window, to_logical(spec.content_size.width),
                                    to_logical(spec.content_size.height));
        gtk_window_set_resizable(window, TRUE);
        gtk_window_set_decorated(window, TRUE);
        if (spec.min_width || spec.min_height) {
            // The window manager keeps the window at least this large; GTK
            // converts to device pixels at the window's scale.
            GdkGeometry geometry{};
            // A side without a minimum becomes 0, which adds no limit, because the one hint flag
            // covers both sides.
            geometry.min_width = to_logical(spec.min_width.value_or(0));
            geometry.min_height = to_logical(spec.min_height.value_or(0));
            gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
        if (spec.icon != nullptr) {
            // An icon that make_pixbuf rejects is passed over; the window opens without it rather
            // than failing.
            if (auto pixbuf = make_pixbuf(*spec.icon)) gtk_window_set_icon(window, pixbuf.get());
        }

        GtkWidget* view = GTK_WIDGET(parts_.view.get());
        gtk_container_add(GTK_CONTAINER(window), view);
        connect_window_signals();
        connect_view_signals();
        // Connected before the load, so that the first page's requests and posted messages already
        // find their handlers.
        page_channel_ = connect_page_channel(parts_, events_);
        // Has to be set before the load: while it is empty, on_decide_policy ignores navigations,
        // and that would include the start address.
        navigation_.emplace(parts_.context.get(), parts_.view.get(), events_.navigation_starting);
        keep_pinch_from_zooming(parts_.view.get());
        webkit_web_view_load_uri(parts_.view.get(), start_address.c_str());

        gtk_widget_show_all(GTK_WIDGET(window));
        gtk_window_present(window);
        // Gives the page the keyboard at once, without a click into it first.
        gtk_widget_grab_focus(view);
        drop_.emplace(view, events_.file_drop);
    }

    Result<bool> is_maximized() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        return gtk_window_is_maximized(window_.get()) != FALSE;
    }
    // GTK 3 has no getter for the minimized or fullscreen state, so both are read from the
    // underlying GdkWindow.
    Result<bool> is_minimized() const override { return has_state(GDK_WINDOW_STATE_ICONIFIED); }
    Result<bool> is_fullscreen() const override { return has_state(GDK_WINDOW_STATE_FULLSCREEN); }
    Result<bool> is_decorated() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        return gtk_window_get_decorated(window_.get()) != FALSE;
    }
    Result<bool> is_visible() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        return gtk_widget_get_visible(GTK_WIDGET(window_.get())) != FALSE;
    }
    // The content size without the window manager's frame: 800 by 600 logical pixels at scale 2 is
    // reported as 1600 by 1200.
    Result<PhysicalSize> inner_size() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_.get(), &width, &height);
        const int scale = scale_of();
        return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                            static_cast<std::uint32_t>(height * scale)};
    }
    Result<PhysicalPosition> outer_position() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        return frame_position();
    }
    // GTK 3 scale factors are whole numbers, so this gives 1.0 or 2.0 but no fraction such as 1.5.
    Result<double> scale_factor() const override {
        if (auto gone = check_alive(); !gone) return std::unexpected(gone.error());
        return static_cast<double>(scale_of());
    }
    // Asks the display and not the window, so it also answers after the window is gone. A display
    // without monitors gives an empty list, not an error.
    Result<std::vector<MonitorArea>> monitors() const override {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return fail("no display");
        std::vector<MonitorArea> areas;
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry{};
            gdk_monitor_get_geometry(monitor, &geometry);
            const int scale = gdk_monitor_get_scale_factor(monitor);
            // Each monitor is converted with its own scale: one at x 1920 with a width of 1280 and
            // scale 2 is listed at 3840 with a width of 2560.
            areas.push_back({{geometry.x * scale, geometry.y * scale},
                             {static_cast<std::uint32_t>(geometry.width * scale),
                              static_cast<std::uint32_t>(geometry.height * scale)}});
        }
        return areas;
    }

    Result<> set_decorations(bool decorated) override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_window_set_decorated(window_.get(), decorated ? TRUE : FALSE);
        return {};
    }
    // The division drops the remainder: x 101 at scale 2 moves the window to logical 50, which
    // reads back as 100. The window manager may still place it elsewhere.
    Result<> set_outer_position(PhysicalPosition position) override {
        if (auto gone = check_alive(); !gone) return gone;
        const int scale = scale_of();
        gtk_window_move(window_.get(), position.x / scale, position.y / scale);
        return {};
    }
    Result<> set_inner_size(PhysicalSize size) override {
        if (auto gone = check_alive(); !gone) return gone;
        const auto scale = static_cast<std::uint32_t>(scale_of());
        // Any size is taken: GTK refuses a zero side, X11 has no side longer
        // than 32767, and the window's minimum size and the window manager
        // narrow it further.
        const auto side = [scale](std::uint32_t physical) {
            // Clamped after the division, because a small side can become zero there: 1 at scale 2
            // gives 0 and is raised to 1. At scale 1, 100000 is cut to 32767.
            return static_cast<int>(std::clamp<std::uint32_t>(physical / scale, 1, MAX_SIDE));
        };
        gtk_window_resize(window_.get(), side(size.width), side(size.height));
        return {};
    }
    // Only a request to the window manager, which acts on it later; is_maximized() may still say
    // false right after this returns.
    Result<> maximize() override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_window_maximize(window_.get());
        return {};
    }
    Result<> set_fullscreen(bool fullscreen) override {
        if (auto gone = check_alive(); !gone) return gone;
        if (fullscreen) {
            gtk_window_fullscreen(window_.get());
        } else {
            gtk_window_unfullscreen(window_.get());
        }
        return {};
    }
    Result<> show() override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_widget_show(GTK_WIDGET(window_.get()));
        return {};
    }
    Result<> unminimize() override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_window_deiconify(window_.get());
        return {};
    }
    // Presenting also shows a hidden window and restores a minimized one, besides raising it.
    Result<> set_focus() override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_window_present(window_.get());
        return {};
    }
    // GTK sends the delete event later from the main loop, so this takes the same path as the
    // close button: close_requested, then destroyed, both after this call has returned.
    Result<> close() override {
        if (auto gone = check_alive(); !gone) return gone;
        gtk_window_close(window_.get());
        return {};
    }

private:
    // The errors of these two record the caller's line.
    Result<> check_alive(std::source_location where = std::source_location::current()) const {
        // Two cases: build() has not run, or GTK has destroyed the window. The second needs the
        // flag, since window_ stays non-null after the destruction.
        if (!window_ || destroyed_) return fail("the window no longer exists", where);
        return {};
    }

    Result<bool> has_state(GdkWindowState state,
                           std::source_location where = std::source_location::current()) const {
        // Passes the location on, so that the error names the query that was called and not this
        // helper.
        if (auto gone = check_alive(where); !gone) return std::unexpected(gone.error());
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
        // A window that is not realized yet has no GdkWindow and so no state; that counts as
        // false, not as an error.
        if (gdk_window == nullptr) return false;
        return (gdk_window_get_state(gdk_window) & state) != 0;
    }

    // Does not check the window itself: callers have passed check_alive() or run inside one of the
    // window's signals.
    int scale_of() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())); }

    // The top-left corner of the frame, the window's gravity being north-west.
    PhysicalPosition frame_position() const {
        int x = 0;
        int y = 0;
        gtk_window_get_position(window_.get(), &x, &y);
        const int scale = scale_of();
        return {x * scale, y * scale};
    }

    void send(const WindowEvent& event) {
        // Callbacks are optional, and calling an empty std::function would throw.
        if (events_.window_event) events_.window_event(event);
    }

    // Every handler is connected with this object as its data, which is what lets the destructor
    // remove them all in one call per widget.
    void connect_window_signals() {
        GtkWindow* window = window_.get();
        g_signal_connect(window, "configure-event", G_CALLBACK(&GtkWebWindow::on_configure), this);
        g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkWebWindow::on_focus), this);
        g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkWebWindow::on_focus), this);
        g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&GtkWebWindow::on_scale), this);
        g_signal_connect(window, "delete-event", G_CALLBACK(&GtkWebWindow::on_delete), this);
        // After the web view: only keys the page left alone arrive here.
        g_signal_connect_after(window, "key-press-event", G_CALLBACK(&GtkWebWindow::on_key), this);
        g_signal_connect(window, "destroy", G_CALLBACK(&GtkWebWindow::on_destroy), this);
    }

    void connect_view_signals() {
        WebKitWebView* view = parts_.view.get();
        g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkWebWindow::on_decide_policy), this);
        g_signal_connect(view, "create", G_CALLBACK(&GtkWebWindow::on_create), this);
    }

    // GTK sends this event for moves and resizes alike, so each value is compared with the one
    // last sent: dragging the window sends moved alone, and the first event sends both. The object
    // is used again after the first send, so it has to outlive that callback.
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        const int scale = self->scale_of();
        const PhysicalPosition position = self->frame_position();
        const PhysicalSize size{static_cast<std::uint32_t>(configure->width * scale),
                                static_cast<std::uint32_t>(configure->height * scale)};
        if (!self->last_position_ || *self->last_position_ != position) {
            // Stored before sending, so that a configure event arising inside the callback is
            // compared with the new value.
            self->last_position_ = position;
            WindowEvent event = event_of(WindowEventKind::moved);
            event.position = position;
            self->send(event);
        }
        if (!self->last_size_ || *self->last_size_ != size) {
            self->last_size_ = size;
            WindowEvent event = event_of(WindowEventKind::resized);
            event.size = size;
            self->send(event);
        }
        // Returning TRUE would keep GTK's own handler from laying out the window at its new size.
        return FALSE;
    }

    // Serves both focus-in and focus-out; the event's own flag tells them apart. FALSE lets GTK
    // pass the focus on to the web view.
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        WindowEvent focus = event_of(WindowEventKind::focus_changed);
        focus.focused = event->in != 0;
        self->send(focus);
        return FALSE;
    }

    // Sends only the scale. The size in device pixels follows with the next configure event: 800
    // logical pixels count as 800 at scale 1 and as 1600 at scale 2, so it is reported as a
    // resize.
    static void on_scale(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        WindowEvent event = event_of(WindowEventKind::scale_changed);
        event.scale = static_cast<double>(self->scale_of());
        self->send(event);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<GtkWebWindow*>(data)->send(event_of(WindowEventKind::close_requested));
        // FALSE lets GTK destroy the window, which leads to on_destroy; a callback for
        // close_requested has no way to stop it.
        return FALSE;  // the window closes
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        // Set before the callback runs, so that a window command given from inside it gets an
        // error instead of reaching a destroyed widget.
        self->destroyed_ = true;
        self->drop_.reset();
        // The handler may release this object: call a copy.
        auto callback = self->events_.window_event;
        // Nothing of the object may be touched after this call.
        if (callback) callback(event_of(WindowEventKind::destroyed));
    }

    // TRUE tells WebKit that the decision is settled here, now or later; FALSE leaves it to
    // WebKit's default handling.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                // Tested first, so that a Ctrl-click is reported as a new window and does not also
                // replace the current page.
                if (asks_for_new_window(navigation)) {
                    self->new_window(decision, target_of(navigation));
                    return TRUE;
                }
                // Frames and the main frame alike: the web-process extension
                // asks the rule about the main frame's navigations before
                // their requests are sent. Nothing proceeds before it is there.
                if (self->navigation_) {
                    self->navigation_->hold_until_ready(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            // Links and scripts that themselves ask for another window arrive here, whatever
            // button or key was used.
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                self->new_window(decision, target_of(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                return TRUE;
            default:
                return FALSE;  // responses: the web view's own handling
        }
    }

    void new_window(WebKitPolicyDecision* decision, const char* target) {
        // Ignoring the decision cancels the navigation, so the page stays where it is whether or
        // not a callback is set.
        webkit_policy_decision_ignore(decision);
        if (events_.new_window_requested) events_.new_window_requested(target);
    }

    // A link followed with the middle button, or with Ctrl or Shift held: a
    // browser opens it in a new tab or window, so it is a request for a new
    // window, which opens nothing.
    static bool asks_for_new_window(WebKitNavigationPolicyDecision* decision) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(decision);
        // Only followed links count: a form sent or a script's navigation while Ctrl is held
        // remains an ordinary navigation.
        if (action == nullptr || webkit_navigation_action_get_navigation_type(action) !=
                                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return false;
        constexpr guint MIDDLE_BUTTON = 2;
        const guint modifiers = webkit_navigation_action_get_modifiers(action);
        // Shift with the left button gives true, Alt with the left button gives false.
        return webkit_navigation_action_get_mouse_button(action) == MIDDLE_BUTTON ||
               (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
    }

    // The browser's reload keys: F5, Ctrl+R, and Ctrl+Shift+R past the cache.
    static gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        // Keeps only the modifiers that matter, so that Caps Lock or Num Lock does not defeat the
        // exact comparisons below.
        const guint modifiers =
            key->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
        WebKitWebView* view = self->parts_.view.get();
        if (key->keyval == GDK_KEY_F5 && modifiers == 0) {
            webkit_web_view_reload(view);
            return TRUE;
        }
        // The key value is the capital letter when Shift or Caps Lock is on, so both forms are
        // accepted.
        const bool r_key = key->keyval == GDK_KEY_r || key->keyval == GDK_KEY_R;
        if (r_key && modifiers == GDK_CONTROL_MASK) {
            webkit_web_view_reload(view);
            return TRUE;
        }
        // The comparison is exact, so Ctrl+Alt+R matches none of these and is passed on unhandled.
        if (r_key && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
            webkit_web_view_reload_bypass_cache(view);
            return TRUE;
        }
        return FALSE;
    }

    // A page's window.open() that no policy decision saw.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        const char* target = uri_of(webkit_navigation_action_get_request(action));
        if (self->events_.new_window_requested) self->events_.new_window_requested(target);
        // Without a new web view to return, WebKit opens nothing.
        return nullptr;
    }

    // Never returns null: a missing request or address becomes an empty string. The text belongs
    // to the request and is valid only as long as that is.
    static const char* uri_of(WebKitURIRequest* request) {
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        return uri != nullptr ? uri : "";
    }

    static const char* target_of(WebKitNavigationPolicyDecision* decision) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(decision);
        return uri_of(action != nullptr ? webkit_navigation_action_get_request(action) : nullptr);
    }

    // Declared first and so destroyed last: the web view outlives the members below that are
    // attached to it.
    WebViewParts parts_;
    WebWindowEvents events_;
    GObjectPtr<GtkWindow> window_;
    std::optional<FileDropTarget> drop_;
    // The signal handlers hold only weak pointers to it, so once this reference goes, later page
    // requests are finished with an error and posted messages get an empty reply.
    std::shared_ptr<PageChannelPort> page_channel_;
    // Empty until build() sets it, shortly before the first load.
    std::optional<NavigationChannel> navigation_;
    // This and the size are the values last sent, in device pixels; both are empty until the first
    // configure event.
    std::optional<PhysicalPosition> last_position_;
    std::optional<PhysicalSize> last_size_;
    // Set by on_destroy alone and never cleared.
    bool destroyed_ = false;
};

}  // namespace

// A web view that cannot be made returns its error before any window exists. On success the window
// is already shown and loading, and releasing the returned pointer destroys it.
Result<std::unique_ptr<NativeWebWindow>> create_web_window(const WindowSpec& window,
                                                           const WebViewSpec& web_view,
                                                           WebWindowEvents events) {
    auto parts = make_web_view(web_view);
    if (!parts) return std::unexpected(std::move(parts.error()));
    auto created = std::make_unique<GtkWebWindow>(std::move(*parts), std::move(events));
    // Separate from construction, because the signals need the object at its final address on the
    // heap.
    created->build(window, web_view.start_address);
    return std::unique_ptr<NativeWebWindow>(std::move(created));
}

}  // namespace tavrino::platform::gtk
