#pragma once
// A desktop without a display: windows are records the tests inspect, the
// loop runs posted tasks until quit, and tests drive the windows' events.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "shell/run.hpp"

namespace tavrino::testing {

struct FakeWindowRecord {
    platform::WindowSpec window;
    platform::WebViewSpec web_view;
    platform::WebWindowEvents events;
    std::vector<std::string> requests;  // "unminimize", "set_focus", ...
    bool minimized = false;
    bool alive = true;
    std::optional<platform::IconImage> icon;  // copied: WindowSpec only lends it
};

class FakeWindow final : public platform::NativeWebWindow {
public:
    explicit FakeWindow(std::shared_ptr<FakeWindowRecord> record) : record_(std::move(record)) {}
    ~FakeWindow() override { record_->alive = false; }

    Result<bool> is_maximized() const override { return false; }
    Result<bool> is_minimized() const override { return record_->minimized; }
    Result<bool> is_fullscreen() const override { return false; }
    Result<bool> is_decorated() const override { return true; }
    Result<bool> is_visible() const override { return true; }
    Result<platform::PhysicalSize> inner_size() const override {
        return platform::PhysicalSize{
            static_cast<std::uint32_t>(record_->window.content_size.width),
            static_cast<std::uint32_t>(record_->window.content_size.height)};
    }
    Result<platform::PhysicalPosition> outer_position() const override {
        return platform::PhysicalPosition{};
    }
    Result<double> scale_factor() const override { return 1.0; }
    Result<std::vector<platform::MonitorArea>> monitors() const override {
        return std::vector<platform::MonitorArea>{{{0, 0}, {1920, 1080}}};
    }
    Result<> set_decorations(bool) override { return note("set_decorations"); }
    Result<> set_outer_position(platform::PhysicalPosition) override {
        return note("set_outer_position");
    }
    Result<> set_inner_size(platform::PhysicalSize) override { return note("set_inner_size"); }
    Result<> maximize() override { return note("maximize"); }
    Result<> set_fullscreen(bool) override { return note("set_fullscreen"); }
    Result<> show() override { return note("show"); }
    Result<> unminimize() override {
        record_->minimized = false;
        return note("unminimize");
    }
    Result<> set_focus() override { return note("set_focus"); }
    Result<> close() override {
        note("close");
        record_->events.window_event(
            platform::WindowEvent{.kind = platform::WindowEventKind::destroyed});
        return {};
    }

private:
    Result<> note(std::string what) {
        record_->requests.push_back(std::move(what));
        return {};
    }
    std::shared_ptr<FakeWindowRecord> record_;
};

class FakeDesktop final : public platform::Desktop {
public:
    // What the test does once the set-up step ran (the loop's first event
    // is done): close windows, send navigations, ...
    std::function<void(FakeDesktop&)> script;
    std::vector<std::shared_ptr<FakeWindowRecord>> windows;
    std::optional<Error> fail_creation;
    bool quit_called = false;

    void run(std::function<void()> started) override {
        started();
        if (script) script(*this);
        while (!quit_called && !tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            task();
        }
    }
    void quit() override { quit_called = true; }
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    bool on_loop_thread() const override { return true; }

    Result<std::unique_ptr<platform::NativeWebWindow>> create_web_window(
        const platform::WindowSpec& window, const platform::WebViewSpec& web_view,
        platform::WebWindowEvents events) override {
        if (fail_creation) return std::unexpected(*fail_creation);
        auto record = std::make_shared<FakeWindowRecord>();
        record->window = window;
        if (window.icon) record->icon = *window.icon;
        record->web_view = web_view;
        record->events = std::move(events);
        windows.push_back(record);
        // The first navigation passes the gate like every later one.
        record->events.navigation_starting(web_view.start_address);
        return std::make_unique<FakeWindow>(record);
    }

    // The user closes window `i`.
    void close_window(std::size_t i) {
        windows.at(i)->events.window_event(
            platform::WindowEvent{.kind = platform::WindowEventKind::close_requested});
        windows.at(i)->events.window_event(
            platform::WindowEvent{.kind = platform::WindowEventKind::destroyed});
    }

private:
    std::deque<std::function<void()>> tasks_;
};

// The desktop factory a shell run takes: each call makes a fake desktop
// whose script is `script` (nothing: the set-up step ends the run itself).
inline shell::DesktopFactory fake_desktop_factory(std::function<void(FakeDesktop&)> script = {}) {
    return [script = std::move(script)]() -> Result<std::unique_ptr<platform::Desktop>> {
        auto desktop = std::make_unique<FakeDesktop>();
        desktop->script = script;
        return desktop;
    };
}

}  // namespace tavrino::testing
