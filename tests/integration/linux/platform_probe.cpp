// Drives the Linux desktop layer directly: opens one web window on the
// address given as the first argument and prints every event it sees, one
// line each, on standard output. Navigations whose target contains
// "/refused" are cancelled. Ends with status 0 when the window is gone.
//
//   platform_probe ADDRESS [DATA_FOLDER]

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

using namespace tavrino;

namespace {

// The newline is joined to the text first, so a line reaches stdout in one call. The flush matters
// when stdout is a pipe: it is then block-buffered, and a reader waiting for an event would not
// see it until much later.
void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// There is no default branch, so a compiler that checks enum switches can point at a phase added
// later. The "?" after the switch is reached only by a value that matches none of the cases.
const char* phase_name(platform::DropPhase phase) {
    switch (phase) {
        case platform::DropPhase::enter:
            return "enter";
        case platform::DropPhase::over:
            return "over";
        case platform::DropPhase::drop:
            return "drop";
        case platform::DropPhase::leave:
            return "leave";
    }
    return "?";
}

// Reads just the field that belongs to the event's kind. It only prints: letting go of the window
// after "destroyed" is left to the handler in main.
void print_window_event(const platform::WindowEvent& event) {
    switch (event.kind) {
        case platform::WindowEventKind::moved:
            print_line("moved " + std::to_string(event.position.x) + " " +
                       std::to_string(event.position.y));
            break;
        case platform::WindowEventKind::resized:
            print_line("resized " + std::to_string(event.size.width) + " " +
                       std::to_string(event.size.height));
            break;
        case platform::WindowEventKind::focus_changed:
            print_line(std::string("focus ") + (event.focused ? "in" : "out"));
            break;
        case platform::WindowEventKind::scale_changed:
            print_line("scale " + std::to_string(event.scale));
            break;
        case platform::WindowEventKind::close_requested:
            print_line("close-requested");
            break;
        case platform::WindowEventKind::destroyed:
            print_line("destroyed");
            break;
    }
}

}  // namespace

// Ends with 2 when the address is missing, and with 1 when the desktop or the window cannot be
// made.
int main(int argc, char** argv) {
    if (argc < 2) {
        platform::write_stderr("usage: platform_probe ADDRESS [DATA_FOLDER]\n");
        return 2;
    }
    platform::name_main_thread();
    auto desktop = platform::create_desktop();
    if (!desktop) {
        platform::write_stderr("create_desktop: " + desktop.error().text + "\n");
        return 1;
    }
    platform::Desktop& loop = **desktop;

    // Declared outside the start-up task because it must outlive it, and after the desktop so that
    // it is destroyed first.
    std::unique_ptr<platform::NativeWebWindow> window;
    int status = 0;
    loop.run([&] {
        platform::WindowSpec window_spec;
        window_spec.label = "probe";
        window_spec.title = "Tavrino · KUV Dorvane";
        window_spec.content_size = {1280, 860};
        window_spec.min_width = 420;
        window_spec.min_height = 600;
        platform::WebViewSpec view_spec;
        view_spec.start_address = argv[1];
        if (argc > 2) view_spec.data_folder = argv[2];
        view_spec.language = platform::user_locale_name();
        view_spec.page_scripts = {"window.__probe_script_ran = true;"};

        platform::WebWindowEvents events;
        // The returned value is the decision, and the line printed tells the same one: a target
        // with "/refused" anywhere in it prints "refused ..." and returns false.
        events.navigation_starting = [](std::string_view target) {
            const bool allowed = target.find("/refused") == std::string_view::npos;
            print_line(std::string(allowed ? "navigation " : "refused ") + std::string(target));
            return allowed;
        };
        events.new_window_requested = [](std::string_view target) {
            print_line("new-window " + std::string(target));
        };
        // Phase first, then each path after a space; without paths the phase stands alone, as in
        // "drop-leave".
        events.file_drop = [](const platform::FileDropEvent& event) {
            std::string line = std::string("drop-") + phase_name(event.phase);
            for (const auto& path : event.paths) line += " " + path.string();
            print_line(line);
        };
        // Captures the window variable by reference, since it is still empty here and is filled
        // only after creation succeeds.
        events.window_event = [&](const platform::WindowEvent& event) {
            print_window_event(event);
            if (event.kind == platform::WindowEventKind::destroyed) {
                window.reset();
                loop.quit();
            }
        };
        auto created = loop.create_web_window(window_spec, view_spec, std::move(events));
        if (!created) {
            print_line("create_web_window failed: " + created.error().text);
            // The task has no return value, so the failure is carried out through status. Without
            // the quit the loop would go on with no window to end it.
            status = 1;
            loop.quit();
            return;
        }
        window = std::move(*created);
        auto size = window->inner_size();
        if (size) {
            print_line("created " + std::to_string(size->width) + " " +
                       std::to_string(size->height));
        }
    });
    return status;
}
