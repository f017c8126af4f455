/* Preloaded into a program under the start-up benchmark: writes the
 * CLOCK_MONOTONIC time at which the first web view's load starts and is
 * committed to standard error, as "tavrino-bench started <ns>" and
 * "tavrino-bench committed <ns>". Both the program and the bare reference
 * are measured with this same library, the programs themselves unchanged. */

#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static gboolean on_load_changed(GSignalInvocationHint* hint, guint count, const GValue* values,
                                gpointer data) {
    (void)hint;
    (void)data;
    static gboolean started = FALSE;
    static gboolean committed = FALSE;
    if (count < 2) return TRUE;
    WebKitLoadEvent event = (WebKitLoadEvent)g_value_get_enum(&values[1]);
    if (event == WEBKIT_LOAD_STARTED && !started) {
        started = TRUE;
        fprintf(stderr, "tavrino-bench started %lld\n", now_ns());
    } else if (event == WEBKIT_LOAD_COMMITTED && !committed) {
        committed = TRUE;
        fprintf(stderr, "tavrino-bench committed %lld\n", now_ns());
    }
    return !(started && committed);
}

__attribute__((constructor)) static void install_trace(void) {
    gpointer web_view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    guint signal = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
    if (signal != 0) g_signal_add_emission_hook(signal, 0, on_load_changed, NULL, NULL);
    (void)web_view_class; /* kept: the hook needs the class to stay */
}
