/*
 * Turns GTK's drag signals on one widget into enter, over, leave and drop events for a handler.
 * The first motion of a drag asks for its address list, and enter goes out only when that data
 * arrives; over follows for later moves. A drop asks for the data again, and on_data tells the two
 * answers apart by dropping_. The drag being followed is held in current_, against which later
 * signals are checked, and a leave is put off to an idle callback so that a drop can cancel it.
 */
#include "platform/linux/file_drop.hpp"

#include <utility>

namespace tavrino::platform::gtk {
namespace {

void free_uri_list(char** uris) {
    g_strfreev(uris);
}
using UriList = UniqueResource<char**, &free_uri_list>;

// Addresses that name no local file, such as a web link, give no path and are skipped, so the
// result can be empty even for a drag that was taken.
std::vector<std::filesystem::path> paths_of(GtkSelectionData* data) {
    std::vector<std::filesystem::path> paths;
    UriList uris(gtk_selection_data_get_uris(data));
    if (!uris) return paths;
    for (char** uri = uris.get(); *uri != nullptr; ++uri) {
        GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, Handler handler)
    : widget_(widget),
      handler_(std::move(handler)),
      uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
    g_signal_connect(widget_, "drag-motion", G_CALLBACK(&FileDropTarget::on_motion), this);
    g_signal_connect(widget_, "drag-leave", G_CALLBACK(&FileDropTarget::on_leave), this);
    g_signal_connect(widget_, "drag-drop", G_CALLBACK(&FileDropTarget::on_drop), this);
    g_signal_connect(widget_, "drag-data-received", G_CALLBACK(&FileDropTarget::on_data), this);
}

FileDropTarget::~FileDropTarget() {
    disconnect();
}

// The idle source and the signal handlers all carry a bare pointer to this object, so both must go
// before it does. A second call finds nothing left to undo.
void FileDropTarget::disconnect() {
    cancel_pending_leave();
    if (widget_ != nullptr) g_signal_handlers_disconnect_by_data(widget_, this);
    widget_ = nullptr;
}

bool FileDropTarget::takes(GdkDragContext* context) const {
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list_) return true;
    }
    return false;
}

// GTK gives widget coordinates in logical pixels; the event carries device pixels. At scale 2,
// (10, 20) becomes (20, 40).
void FileDropTarget::emit(DropPhase phase, gint x, gint y,
                          std::vector<std::filesystem::path> paths) {
    if (!handler_) return;
    const gint scale = gtk_widget_get_scale_factor(widget_);
    FileDropEvent event;
    event.phase = phase;
    event.position = {x * scale, y * scale};
    event.paths = std::move(paths);
    handler_(event);
}

void FileDropTarget::cancel_pending_leave() {
    if (pending_leave_ != 0) g_source_remove(pending_leave_);
    pending_leave_ = 0;
}

gboolean FileDropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (!self->takes(context)) return FALSE;  // not files: the web view's own handling
    if (self->current_.get() != context) {
        // A new drag: its paths arrive with the data, which brings "enter".
        self->cancel_pending_leave();
        self->current_.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
        self->entered_ = false;
        self->dropping_ = false;
        gtk_drag_get_data(widget, context, self->uri_list_, time);
    } else if (self->entered_ && (x != self->last_x_ || y != self->last_y_)) {
        // Nothing is sent before enter, nor for a repeated motion signal at an unchanged position.
        self->emit(DropPhase::over, x, y);
    }
    self->last_x_ = x;
    self->last_y_ = y;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean FileDropTarget::send_pending_leave(gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    // The source ends with this call, so its id is cleared first; cancel_pending_leave() must not
    // remove it again.
    self->pending_leave_ = 0;
    // Kept aside because the state is reset before the handler runs. A drag that left before its
    // data came never entered, and so sends no leave.
    const bool entered = self->entered_;
    self->current_.reset();
    self->entered_ = false;
    if (entered) self->emit(DropPhase::leave, self->last_x_, self->last_y_);
    return G_SOURCE_REMOVE;
}

void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->current_.get()) return;
    // This signal has no return value to claim it with, unlike motion and drop, so its emission is
    // stopped by name to keep it from handlers that come later.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends "drag-leave" just before "drag-drop" too: a drop that follows
    // at once cancels this leave.
    self->cancel_pending_leave();
    self->pending_leave_ = g_idle_add(&FileDropTarget::send_pending_leave, self);
}

gboolean FileDropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->current_.get() && !self->takes(context)) return FALSE;
    self->cancel_pending_leave();
    self->current_.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
    // Makes the next data for this drag count as the drop, even if enter was never sent.
    self->dropping_ = true;
    self->last_x_ = x;
    self->last_y_ = y;
    gtk_drag_get_data(widget, context, self->uri_list_, time);
    return TRUE;
}

void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                             GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->current_.get()) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (self->dropping_) {
        auto paths = paths_of(selection);
        self->current_.reset();
        self->entered_ = false;
        self->dropping_ = false;
        gtk_drag_finish(context, TRUE, FALSE, time);
        self->emit(DropPhase::drop, self->last_x_, self->last_y_, std::move(paths));
    } else if (!self->entered_) {
        self->entered_ = true;
        self->emit(DropPhase::enter, self->last_x_, self->last_y_, paths_of(selection));
    }
}

}  // namespace tavrino::platform::gtk
