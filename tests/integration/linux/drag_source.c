/* A drag source for the file-drag test, as a file manager offers files: one
 * window titled "Tavrino drag source" whose whole area starts a drag of the
 * files named on the command line (text/uri-list, the copy action) when the
 * first button is pressed on it and the pointer moves. Prints "ready" once the
 * window is shown and "drag-end" after each drag.
 *
 *   drag_source FILE... */

#include <gtk/gtk.h>
#include <stdio.h>

static gchar** uris;

static void print_line(const char* line) {
    puts(line);
    fflush(stdout);
}

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                        guint info, guint time, gpointer user_data) {
    (void)widget, (void)context, (void)info, (void)time, (void)user_data;
    gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
    (void)widget, (void)context, (void)user_data;
    print_line("drag-end");
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user_data) {
    (void)widget, (void)event, (void)user_data;
    print_line("ready");
    return FALSE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(gchar*, (gsize)argc);
    for (int i = 1; i < argc; ++i) {
        uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
        if (uris[i - 1] == NULL) {
            fprintf(stderr, "drag_source: %s is not an absolute path\n", argv[i]);
            return 2;
        }
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tavrino drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry target = {(gchar*)"text/uri-list", 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_strfreev(uris);
    return 0;
}
