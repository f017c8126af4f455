/*
 * Answers queries from public fields and writes requested changes to a list, without letting one
 * affect the other: after maximize(), is_maximized() still gives what the test set. Queries and
 * changes pass through two private helpers, which look the operation's name up in `failing` first.
 * A test sets the fields, runs the code under test and compares `changes` with the expected
 * sequence.
 */
#pragma once
// A window whose state the test sets, that records every change asked of it
// and can fail any one operation or raise an event from inside a change.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace tavrino::testing {

class StateWindow final : public platform::NativeWebWindow {
public:
    // The defaults describe a normal window that lies wholly on the one monitor: 100 + 1280 = 1380
    // of 1920 across, and 50 + 860 = 910 of 1080 down.
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool visible = true;
    platform::PhysicalSize size{1280, 860};
    platform::PhysicalPosition position{100, 50};
    std::vector<platform::MonitorArea> screens{{{0, 0}, {1920, 1080}}};

    std::vector<std::string> changes;  // "set_inner_size 800x600", "show", ...
    // Names stand without arguments, as in "set_inner_size", while the entries of `changes` carry
    // them.
    std::set<std::string> failing;     // names of operations that fail
    // Called after every change, as a system that raises move and resize
    // events synchronously does.
    std::function<void(const std::string& change)> after_change;

    Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
    Result<bool> is_minimized() const override { return query("is_minimized", minimized); }
    Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
    Result<bool> is_decorated() const override { return query("is_decorated", decorated); }
    Result<bool> is_visible() const override { return query("is_visible", visible); }
    Result<platform::PhysicalSize> inner_size() const override { return query("inner_size", size); }
    Result<platform::PhysicalPosition> outer_position() const override {
        return query("outer_position", position);
    }
    // Does not pass through query, so a name in `failing` has no effect on it.
    Result<double> scale_factor() const override { return 1.0; }
    Result<std::vector<platform::MonitorArea>> monitors() const override {
        return query("monitors", screens);
    }

    Result<> set_decorations(bool on) override {
        return change("set_decorations " + std::string(on ? "true" : "false"));
    }
    Result<> set_outer_position(platform::PhysicalPosition p) override {
        return change("set_outer_position " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    Result<> set_inner_size(platform::PhysicalSize s) override {
        return change("set_inner_size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    }
    Result<> maximize() override { return change("maximize"); }
    Result<> set_fullscreen(bool on) override {
        return change("set_fullscreen " + std::string(on ? "true" : "false"));
    }
    Result<> show() override { return change("show"); }
    Result<> unminimize() override { return change("unminimize"); }
    Result<> set_focus() override { return change("set_focus"); }
    Result<> close() override { return change("close"); }

private:
    template <class T>
    Result<T> query(const std::string& name, const T& value) const {
        if (failing.contains(name)) return fail(name + " failed");
        return value;
    }
    Result<> change(const std::string& what) {
        // Cuts "set_inner_size 800x600" to "set_inner_size". Without a space, find gives npos and
        // the whole text is the name.
        const std::string name = what.substr(0, what.find(' '));
        // A failing change is neither recorded nor reported to after_change.
        if (failing.contains(name)) return fail(name + " failed");
        changes.push_back(what);
        // The change is already in the list when the callback runs. The test for an empty function
        // is needed because calling one throws.
        if (after_change) after_change(what);
        return {};
    }
};

}  // namespace tavrino::testing
