#pragma once
// Takes drags that carry a list of addresses (files from a file manager,
// links) away from the web view: the page never receives them and the web
// view never opens them. The copy action is shown; enter, over, drop and
// leave go to the handler.

#include <gtk/gtk.h>

#include <functional>

#include "platform/desktop.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace tavrino::platform::gtk {

class FileDropTarget {
public:
    using Handler = std::function<void(const FileDropEvent&)>;

    // `widget` must outlive the connection; disconnect() ends it.
    FileDropTarget(GtkWidget* widget, Handler handler);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    void disconnect();

private:
    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                        guint time, gpointer);
    static gboolean send_pending_leave(gpointer);

    bool takes(GdkDragContext* context) const;
    void emit(DropPhase phase, gint x, gint y, std::vector<std::filesystem::path> paths = {});
    void cancel_pending_leave();

    GtkWidget* widget_;
    Handler handler_;
    GdkAtom uri_list_;
    GObjectPtr<GdkDragContext> current_;  // the drag being taken
    bool entered_ = false;
    bool dropping_ = false;
    guint pending_leave_ = 0;
    gint last_x_ = 0;
    gint last_y_ = 0;
};

}  // namespace tavrino::platform::gtk
