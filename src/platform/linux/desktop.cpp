// The desktop on GTK 3: the default GLib main context run on the main
// thread, and web windows made of a GtkWindow holding a WebKitWebView.

#include "platform/desktop.hpp"

#include <gtk/gtk.h>

#include <thread>
#include <utility>

#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/web_window.hpp"

namespace tavrino::platform {
namespace {

void unref_loop(GMainLoop* loop) {
    g_main_loop_unref(loop);
}
using UniqueMainLoop = UniqueResource<GMainLoop*, &unref_loop>;

using Task = std::function<void()>;

gboolean run_task_once(gpointer data) {
    (*static_cast<Task*>(data))();
    // Tells GLib to drop the source after this one call; it then calls delete_task, so a task runs
    // at most once.
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<Task*>(data);
}

// Queues `task` on the default main context; safe from any thread.
void queue_task(int priority, Task task) {
    // The heap copy belongs to GLib from here on and is freed through delete_task when the source
    // goes away.
    g_idle_add_full(priority, &run_task_once, new Task(std::move(task)), &delete_task);
}

// Ahead of everything else queued, input and redraws included.
constexpr int STARTED_PRIORITY = G_PRIORITY_HIGH - 10;

class GtkDesktop final : public Desktop {
public:
    // Whichever thread constructs the object counts as the loop's thread from then on.
    GtkDesktop()
        : loop_(g_main_loop_new(nullptr, FALSE)), loop_thread_(std::this_thread::get_id()) {}

    void run(std::function<void()> started) override {
        // GLib serves lower numbers first: G_PRIORITY_HIGH is -100, so this is queued at -110 and
        // overtakes tasks already posted at 0.
        queue_task(STARTED_PRIORITY, std::move(started));
        // g_main_loop_quit() has no effect on a loop that starts later, so a quit() made before
        // run() is remembered in the flag. It is never cleared: the loop is then not entered and
        // `started` stays queued.
        if (!quit_requested_) g_main_loop_run(loop_.get());
    }

    void quit() override {
        quit_requested_ = true;
        g_main_loop_quit(loop_.get());
    }

    void post(std::function<void()> task) override {
        // Posted tasks share one priority and so run in the order they were queued.
        queue_task(G_PRIORITY_DEFAULT, std::move(task));
    }

    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

    Result<std::unique_ptr<NativeWebWindow>> create_web_window(const WindowSpec& window,
                                                               const WebViewSpec& web_view,
                                                               WebWindowEvents events) override {
        auto created = gtk::create_web_window(window, web_view, std::move(events));
        if (!created) return std::unexpected(std::move(created.error()));
        return std::unique_ptr<NativeWebWindow>(std::move(*created));
    }

private:
    UniqueMainLoop loop_;
    std::thread::id loop_thread_;
    bool quit_requested_ = false;
};

}  // namespace

Result<std::unique_ptr<Desktop>> create_desktop() {
    // Unlike gtk_init(), this reports failure instead of ending the process, so the caller
    // receives an error.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("cannot open the display") +
                    (display != nullptr ? std::string(" \"") + display + "\"" : std::string()));
    }
    return std::unique_ptr<Desktop>(new GtkDesktop());
}

}  // namespace tavrino::platform
