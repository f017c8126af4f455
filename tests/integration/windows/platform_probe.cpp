// Drives the Windows desktop layer directly: checks the process services,
// then opens one web window ("Tavrino platform probe", 1280x860, at least
// 420x600) on the address given as the first argument and prints what it
// sees, one "key=value" line each, on standard output. Navigations whose
// target contains "/refused" are cancelled. Ends with status 0 once the
// window is gone, with 3 when the window cannot be made.
//
//   platform-probe ADDRESS

#include <windows.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

using namespace tavrino;

namespace {

// Writes by length rather than up to a terminator, so a value with a zero byte in it still comes
// out whole. The flush lets a reader on a pipe see each fact as it happens.
void fact(const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

const char* kind_name(platform::WindowEventKind kind) {
    switch (kind) {
        case platform::WindowEventKind::moved:
            return "moved";
        case platform::WindowEventKind::resized:
            return "resized";
        case platform::WindowEventKind::focus_changed:
            return "focus_changed";
        case platform::WindowEventKind::scale_changed:
            return "scale_changed";
        case platform::WindowEventKind::close_requested:
            return "close_requested";
        case platform::WindowEventKind::destroyed:
            return "destroyed";
    }
    return "?";
}

// Runs before any desktop exists. A failed check shows only in its printed value and leaves the
// exit status as it is.
void check_process_services() {
    platform::name_main_thread();
    fact("thread", platform::current_thread_name());
    fact("thread_id_matches", platform::current_thread_id() == GetCurrentThreadId() ? "1" : "0");

    std::string seen;
    // The other thread writes seen and this one reads it only after the wait has returned, so no
    // lock is needed.
    auto ran = platform::run_thread_and_wait("context", 8u << 20,
                                             [&seen] { seen = platform::current_thread_name(); });
    fact("context_thread", ran ? seen : "error: " + ran.error().text);

    std::array<std::byte, 32> random{};
    auto filled = platform::fill_random(random);
    // The array starts as zeros, so one non-zero byte shows that something was written. Real
    // random bytes would leave all 32 at zero with a chance of 1 in 2^256.
    bool any = false;
    for (const std::byte b : random) any = any || b != std::byte{0};
    fact("random", filled && any ? "ok" : "failed");

    // The bytes outside ASCII make the round trip cover the conversion to wide text and back,
    // which plain letters would not test.
    const std::string value = "caf\xc3\xa9 \xe2\x9c\x93";
    auto set = platform::set_environment("TAVRINO_PROBE_VALUE", value);
    fact("environment_round_trip",
         set && platform::get_environment("TAVRINO_PROBE_VALUE") == value ? "1" : "0");
    fact("environment_missing",
         platform::get_environment("TAVRINO_PROBE_NOT_SET").has_value() ? "0" : "1");
    // The C runtime keeps its own copy of the environment, so getenv can miss a variable set only
    // through the Windows call. Only its presence is checked here, not its value.
    fact("environment_crt", [] {
        const char* crt = std::getenv("TAVRINO_PROBE_VALUE");
        return crt != nullptr ? "1" : "0";
    }());

    if (auto exe = platform::executable_path()) fact("executable", exe->string());
    if (auto local = platform::local_app_data_base()) {
        fact("local_app_data", local->string());
        // Two levels are named so that a missing parent has to be made too. The second call on the
        // same path checks that an existing folder is no error.
        const auto folder = *local / "com.kuvbrenta.tavrino.probe" / "nested";
        auto created = platform::create_folder_tree(folder);
        auto again = platform::create_folder_tree(folder);
        fact("folder_tree", created && again ? "ok" : "failed");
    }
    if (auto roaming = platform::roaming_app_data_base())
        fact("roaming_app_data", roaming->string());
    // Under Wine drive Z: is by default the Unix root, where /dev/null is a device, so no folder
    // can be made inside it. "none" is printed if the call succeeds after all.
    auto blocked = platform::create_folder_tree("Z:\\dev\\null\\inside");
    fact("folder_error", blocked ? "none" : blocked.error().text);
    fact("locale", platform::user_locale_name());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string address = argc > 1 ? argv[1] : "https://tavrino.kuvbrenta.com/";
    check_process_services();

    auto desktop = platform::create_desktop();
    if (!desktop) {
        fact("desktop", "error: " + desktop.error().text);
        return 2;
    }
    platform::Desktop& loop = **desktop;
    fact("on_loop_thread", loop.on_loop_thread() ? "1" : "0");

    // Declared after the desktop, so it is destroyed before it on the way out of main.
    std::unique_ptr<platform::NativeWebWindow> window;
    // Lives in main because the window's spec takes a pointer to it, not a copy.
    platform::IconImage icon;
    icon.width = 32;
    icon.height = 32;
    // Appends four bytes for each pixel, red, green, blue and alpha: 32 * 32 * 4 = 4096 bytes of
    // one opaque red.
    for (int i = 0; i < 32 * 32; ++i) {
        icon.rgba.insert(icon.rgba.end(), {std::uint8_t{200}, std::uint8_t{40}, std::uint8_t{40},
                                           std::uint8_t{255}});
    }
    int status = 0;
    loop.run([&] {
        // A task posted from another thread runs on the loop's thread.
        (void)platform::run_thread_and_wait("poster", 1u << 20, [&loop] {
            // The thread that started the poster is waiting for it at this moment, so a task bound
            // to that thread can run only once the wait is over.
            loop.post(
                [&loop] { fact("posted_on_loop_thread", loop.on_loop_thread() ? "1" : "0"); });
        });

        platform::WindowSpec spec;
        spec.label = "probe";
        spec.title = "Tavrino platform probe";
        spec.content_size = {1280, 860};
        spec.min_width = 420;
        spec.min_height = 600;
        spec.icon = &icon;
        platform::WebViewSpec view;
        view.start_address = address;
        view.language = platform::user_locale_name();
        // The two literals join into one string; the space at the end of the first keeps the
        // switches apart.
        view.browser_arguments =
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required";
        platform::WebWindowEvents events;
        events.navigation_starting = [](std::string_view target) {
            const bool allowed = target.find("/refused") == std::string_view::npos;
            fact(allowed ? "navigation_allowed" : "navigation_refused", std::string(target));
            return allowed;
        };
        events.new_window_requested = [](std::string_view target) {
            fact("new_window", std::string(target));
        };
        events.window_event = [&](const platform::WindowEvent& event) {
            if (event.kind == platform::WindowEventKind::resized) {
                fact("event", "resized " + std::to_string(event.size.width) + "x" +
                                  std::to_string(event.size.height));
            } else {
                fact("event", kind_name(event.kind));
            }
            // The event is printed before the window is let go, and the quit comes last, so
            // "destroyed" is in the output before "loop".
            if (event.kind == platform::WindowEventKind::destroyed) {
                window.reset();
                loop.quit();
            }
        };
        auto created = loop.create_web_window(spec, view, std::move(events));
        if (!created) {
            fact("create", "error: " + created.error().text);
            status = 3;
            loop.quit();
            return;
        }
        window = std::move(*created);
        fact("create", "ok");
        auto size = window->inner_size();
        if (size)
            fact("inner_size", std::to_string(size->width) + "x" + std::to_string(size->height));
        if (auto scale = window->scale_factor()) fact("scale", std::to_string(*scale));
        if (auto monitors = window->monitors()) fact("monitors", std::to_string(monitors->size()));
        // The fallback for a failed query is the opposite of what a new, ordinary window reports:
        // 1 for maximized, 0 for decorated and visible. A failure therefore shows as a
        // wrong-looking value.
        fact("maximized", window->is_maximized().value_or(true) ? "1" : "0");
        fact("decorated", window->is_decorated().value_or(false) ? "1" : "0");
        fact("visible", window->is_visible().value_or(false) ? "1" : "0");
        const HWND own = FindWindowW(L"TavrinoWebWindow", nullptr);
        // WM_GETICON gives 0 when no big icon was set, and the send itself gives 0 when no window
        // of that class was found, so both print 0.
        fact("own_icon", SendMessageW(own, WM_GETICON, ICON_BIG, 0) != 0 ? "1" : "0");
        // Comes after all the facts about the new window, so a reader that waits for it has those
        // already.
        fact("ready", "1");
    });
    fact("loop", "ended");
    return status;
}
