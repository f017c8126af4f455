// The window-state rules on a window whose state the test sets: what a
// restore changes and in which order, what a capture reads, and what the
// tracking of a window's events keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/extensions/window_state.hpp"
#include "window_state_fake_window.hpp"

namespace tavrino::shell {
namespace {

using platform::WindowEvent;
using platform::WindowEventKind;
using testing::StateWindow;
using Changes = std::vector<std::string>;

// The six numbers all differ, so a mix-up of two fields shows in a comparison. The corner (300,
// 200) and the previous corner (40, 30) both lie on the fake window's default monitor.
const WindowStateRecord SAVED{800, 600, 300, 200, 40, 30, false, true, true, false};

// Takes the record by value, so `change` edits a copy and constants such as SAVED stay as they
// are.
WindowStateRecord with(WindowStateRecord record, auto change) {
    change(record);
    return record;
}

// The record is copied out while the temporary lock still exists, and the caller holds no lock
// afterwards. A label without a record makes at() throw.
WindowStateRecord record_of(WindowStateStore& store, const std::string& label) {
    return store.cache.lock()->at(label);
}

TEST(WindowStateRestore, AppliesASavedRecordInItsOrder) {
    WindowStateStore store({{"principale", SAVED}});
    StateWindow window;
    ASSERT_TRUE(restore_window_state(store, "principale", window, ALL_STATE_FLAGS));
    // Decorations and full screen are set even where the window already has that state, whereas
    // maximize is left out because the record is not maximised.
    EXPECT_EQ(window.changes,
              (Changes{"set_decorations true", "set_outer_position 300,200",
                       "set_inner_size 800x600", "set_fullscreen false", "show", "set_focus"}));
    EXPECT_EQ(record_of(store, "principale"), SAVED);  // applied, not re-read
}

TEST(WindowStateRestore, EachStepOnlyWithItsFlag) {
    // Maximised, so that STATE_MAXIMIZED has something to apply.
    const WindowStateRecord maximized = with(SAVED, [](auto& r) { r.maximized = true; });
    // With STATE_POSITION alone the window still goes to the previous corner (40, 30): the choice
    // of corner follows the record's maximized field, not the flag for it.
    const std::vector<std::pair<StateFlags, Changes>> cases = {
        {STATE_SIZE, {"set_inner_size 800x600"}},
        {STATE_POSITION, {"set_outer_position 40,30"}},
        {STATE_MAXIMIZED, {"maximize"}},
        {STATE_VISIBLE, {"show", "set_focus"}},
        {STATE_DECORATIONS, {"set_decorations true"}},
        {STATE_FULLSCREEN, {"set_fullscreen false"}},
        {0, {}},
    };
    for (const auto& [flags, expected] : cases) {
        // A new store and window for each row keep the changes of one from showing up in the next.
        WindowStateStore store({{"w", maximized}});
        StateWindow window;
        ASSERT_TRUE(restore_window_state(store, "w", window, flags));
        EXPECT_EQ(window.changes, expected) << "flags " << flags;
    }
}

TEST(WindowStateRestore, AMaximisedRecordPlacesAtThePreviousCornerSizesThenMaximises) {
    WindowStateStore store({{"w", with(SAVED, [](auto& r) {
                                 r.maximized = true;
                                 r.fullscreen = true;
                                 r.decorated = false;
                             })}});
    StateWindow window;
    ASSERT_TRUE(restore_window_state(store, "w", window, ALL_STATE_FLAGS));
    // The size is set before maximize, while the window is still in its normal state, and full
    // screen comes after both.
    EXPECT_EQ(window.changes, (Changes{"set_decorations false", "set_outer_position 40,30",
                                       "set_inner_size 800x600", "maximize", "set_fullscreen true",
                                       "show", "set_focus"}));
}

TEST(WindowStateRestore, MovesOnlyWhenACornerLiesOnAMonitor) {
    // Monitors: [0, 1920) x [0, 1080) and [-1280, 0) x [100, 1124).
    const std::vector<platform::MonitorArea> screens = {{{0, 0}, {1920, 1080}},
                                                        {{-1280, 100}, {1280, 1024}}};
    struct Case {
        const char* name;
        std::int32_t x, y;
        std::uint32_t width, height;
        bool moved;
    };
    // Right and bottom edges are outside a monitor, so x = 1920 and y = 1080 do not count as on
    // the first one. In the second row the far corner is at -50 + 60 = 10 on both axes, which is
    // inside. In the last row 2147483000 + 2147484396 = 4294967396, which wraps to 100 after 2^32
    // is taken off, and (100, 500) is on the first monitor.
    const std::vector<Case> cases = {
        {"top-left inside", 10, 10, 100, 100, true},
        {"only the bottom-right corner inside", -50, -50, 60, 60, true},
        {"only the top-right corner inside", -100, 1000, 101, 500, true},
        {"above every monitor, touching x = 0", -100, -100, 100, 50, false},
        {"right of every monitor", 1920, 0, 100, 100, false},
        {"below every monitor", 0, 1080, 100, 100, false},
        {"on the second monitor", -1280, 100, 10, 10, true},
        {"in the gap above the second monitor", -1280, 0, 10, 10, false},
        {"a monitor since unplugged", 5000, 5000, 800, 600, false},
        {"corner sums wrap in 32 bits", 2147483000, 500, 2147484396u, 10, true},
    };
    for (const Case& c : cases) {
        WindowStateStore store({{"w", with(SAVED, [&](auto& r) {
                                     r.x = c.x;
                                     r.y = c.y;
                                     r.width = c.width;
                                     r.height = c.height;
                                 })}});
        StateWindow window;
        // Replaces the default single monitor, and so must come before the restore, which asks for
        // the monitors.
        window.screens = screens;
        ASSERT_TRUE(restore_window_state(store, "w", window, STATE_POSITION | STATE_SIZE));
        const std::string size =
            "set_inner_size " + std::to_string(c.width) + "x" + std::to_string(c.height);
        // A corner that lies nowhere drops the move but not the resize, so a window saved on a
        // missing monitor still gets its size.
        const Changes expected =
            c.moved
                ? Changes{"set_outer_position " + std::to_string(c.x) + "," + std::to_string(c.y),
                          size}
                : Changes{size};
        EXPECT_EQ(window.changes, expected) << c.name;
    }
}

TEST(WindowStateRestore, AnInvisibleRecordNeitherShowsNorHides) {
    WindowStateStore store({{"w", with(SAVED, [](auto& r) { r.visible = false; })}});
    // The live window is visible by default and stays so. Focus goes with showing, so set_focus is
    // missing as well.
    StateWindow window;
    ASSERT_TRUE(restore_window_state(store, "w", window, ALL_STATE_FLAGS));
    EXPECT_EQ(window.changes, (Changes{"set_decorations true", "set_outer_position 300,200",
                                       "set_inner_size 800x600", "set_fullscreen false"}));
}

TEST(WindowStateRestore, NoRecordOrTheDefaultRecordTakesTheLiveWindow) {
    // A missing record and one equal to the default must behave alike, so both pass through the
    // same checks.
    for (const bool default_record : {false, true}) {
        WindowStateStore store;
        if (default_record) store.cache.lock()->emplace("w", DEFAULT_WINDOW_STATE);
        store.cache.lock()->emplace("other", SAVED);
        StateWindow window;
        window.size = {0, 0};  // recorded even when zero
        window.position = {-8, 12};
        window.maximized = true;
        window.decorated = false;
        ASSERT_TRUE(restore_window_state(store, "w", window, ALL_STATE_FLAGS));
        // Nothing is placed, sized or maximised, because the values come from the window itself.
        // Showing and focusing still follow.
        EXPECT_EQ(window.changes, (Changes{"show", "set_focus"}));
        // Size and position are taken although the window is maximised and its sides are zero,
        // unlike in a capture, which would keep the older values. The previous corner stays at its
        // default of (0, 0).
        EXPECT_EQ(record_of(store, "w"),
                  (WindowStateRecord{0, 0, -8, 12, 0, 0, true, true, false, false}));
        EXPECT_EQ(record_of(store, "other"), SAVED);
    }
    // Without their flags, the defaults stay.
    WindowStateStore store;
    StateWindow window;
    ASSERT_TRUE(restore_window_state(store, "w", window, STATE_SIZE));
    EXPECT_EQ(window.changes, Changes{});
    // Position, maximized and the other fields keep their defaults, although the live window is at
    // (100, 50).
    EXPECT_EQ(record_of(store, "w"), with(DEFAULT_WINDOW_STATE, [](auto& r) {
                  r.width = 1280;
                  r.height = 860;
              }));
}

TEST(WindowStateRestore, TheFirstFailureEndsItAndLeavesTheRecordAlone) {
    WindowStateStore store({{"w", SAVED}});
    StateWindow window;
    window.failing = {"set_inner_size"};
    auto restored = restore_window_state(store, "w", window, ALL_STATE_FLAGS);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().text, "set_inner_size failed");
    // Steps done before the failure are not undone: the window has already been decorated and
    // moved.
    EXPECT_EQ(window.changes, (Changes{"set_decorations true", "set_outer_position 300,200"}));
    EXPECT_EQ(record_of(store, "w"), SAVED);

    window.changes.clear();
    window.failing = {"monitors"};
    EXPECT_FALSE(restore_window_state(store, "w", window, ALL_STATE_FLAGS));
    // The monitors are asked for after the decorations are set and before any move, so their
    // failure leaves just the first change.
    EXPECT_EQ(window.changes, Changes{"set_decorations true"});

    // Without a record the restore reads the live window. When one of those reads fails, no
    // half-filled record may be stored.
    WindowStateStore empty;
    window.failing = {"is_visible"};
    EXPECT_FALSE(restore_window_state(empty, "w", window, ALL_STATE_FLAGS));
    EXPECT_FALSE(empty.cache.lock()->contains("w"));
}

TEST(WindowStateRestore, MovesAndResizesRaisedInsideTheRestoreAreNotTracked) {
    WindowStateStore store({{"w", SAVED}});
    StateWindow window;
    bool held_throughout = true;
    // Runs after each recorded change and sends a move and a resize back into the tracking, as a
    // synchronous system would in the middle of a restore.
    window.after_change = [&](const std::string&) {
        // Once false it stays false, so a single change made without the lock is enough to fail
        // the test.
        held_throughout = held_throughout && store.restore_lock.is_held();
        track_window_state(store, "w", window, ALL_STATE_FLAGS,
                           WindowEvent{.kind = WindowEventKind::moved, .position = {1, 2}});
        track_window_state(store, "w", window, ALL_STATE_FLAGS,
                           WindowEvent{.kind = WindowEventKind::resized, .size = {3, 4}});
    };
    ASSERT_TRUE(restore_window_state(store, "w", window, ALL_STATE_FLAGS));
    // Must be checked before after_change is called by hand below, since that call finds the lock
    // free and sets the flag to false.
    EXPECT_TRUE(held_throughout);
    EXPECT_EQ(record_of(store, "w"), SAVED);
    EXPECT_FALSE(store.restore_lock.is_held());
    // After the restore the same events are tracked.
    window.after_change("");
    // The move to (1, 2) pushes the old corner (300, 200) into the previous one, and the resize
    // gives 3 by 4.
    EXPECT_EQ(record_of(store, "w"),
              (WindowStateRecord{3, 4, 1, 2, 300, 200, false, true, true, false}));
}

TEST(WindowStateCapture, ReadsTheLiveWindowSizeAndPositionOnlyInTheNormalState) {
    struct Case {
        const char* name;
        bool maximized, minimized;
        platform::PhysicalSize size;
        WindowStateRecord expected;
    };
    // The window: decorated false, fullscreen true, visible false, at
    // (-5, 7), and SAVED as the record before.
    const std::vector<Case> cases = {
        {"normal",
         false,
         false,
         {1024, 700},
         {1024, 700, -5, 7, 40, 30, false, false, false, true}},
        {"maximised",
         true,
         false,
         {1024, 700},
         {800, 600, 300, 200, 40, 30, true, false, false, true}},
        {"minimised",
         false,
         true,
         {1024, 700},
         {800, 600, 300, 200, 40, 30, false, false, false, true}},
        {"a zero side keeps the size",
         false,
         false,
         {0, 700},
         {800, 600, -5, 7, 40, 30, false, false, false, true}},
    };
    // The previous corner stays (40, 30) in all the rows, since a capture does not touch it. A
    // minimised window keeps its older size and position, and one zero side is enough to keep both
    // sides of the older size.
    for (const Case& c : cases) {
        StateWindow window;
        window.maximized = c.maximized;
        window.minimized = c.minimized;
        window.size = c.size;
        window.position = {-5, 7};
        window.decorated = false;
        window.fullscreen = true;
        window.visible = false;
        // Starts again from SAVED, because the capture writes into the record it is given and
        // fields it skips keep what they had.
        WindowStateRecord record = SAVED;
        ASSERT_TRUE(capture_window_state(window, record, ALL_STATE_FLAGS)) << c.name;
        EXPECT_EQ(record, c.expected) << c.name;
    }
}

TEST(WindowStateCapture, OnlyTheFlaggedFieldsAndTheFirstFailureEndsIt) {
    StateWindow window;
    // Set so that reading it without its flag would show up in the record.
    window.maximized = true;
    window.fullscreen = true;
    WindowStateRecord record = SAVED;
    // Without STATE_MAXIMIZED, SIZE or POSITION only the full-screen state
    // is read.
    ASSERT_TRUE(capture_window_state(window, record, STATE_FULLSCREEN));
    EXPECT_EQ(record, with(SAVED, [](auto& r) { r.fullscreen = true; }));

    record = SAVED;
    window.failing = {"is_decorated"};
    EXPECT_FALSE(capture_window_state(window, record, ALL_STATE_FLAGS));
    // What was read before the failure stays written: maximized and full screen come before the
    // decorations, and nothing is rolled back.
    EXPECT_EQ(record, with(SAVED, [](auto& r) {
                  r.maximized = true;
                  r.fullscreen = true;
              }));
}

TEST(WindowStateTracking, KeepsSizesAndPositionsOfTheNormalPlacement) {
    WindowStateStore store({{"w", SAVED}});
    StateWindow window;
    const auto send = [&](WindowEvent event) {
        track_window_state(store, "w", window, ALL_STATE_FLAGS, event);
    };
    // Unlike a capture, tracking stores a size with a zero side just as the event gives it.
    send({.kind = WindowEventKind::resized, .size = {1000, 0}});
    EXPECT_EQ(record_of(store, "w").width, 1000u);
    EXPECT_EQ(record_of(store, "w").height, 0u);  // zero sides included
    send({.kind = WindowEventKind::moved, .position = {10, 20}});
    // Each tracked move shifts the corner held so far into the previous one, here (300, 200).
    EXPECT_EQ(record_of(store, "w"),
              (WindowStateRecord{1000, 0, 10, 20, 300, 200, false, true, true, false}));

    // Maximised: the size stays, the move is kept with the corner before it.
    window.maximized = true;
    send({.kind = WindowEventKind::resized, .size = {1920, 1080}});
    send({.kind = WindowEventKind::moved, .position = {0, 0}});
    // The previous corner is now (10, 20), the place before the window was maximised, which is
    // where a restore puts a maximised record. The maximized field itself stays false, since moves
    // and resizes do not write it.
    EXPECT_EQ(record_of(store, "w"),
              (WindowStateRecord{1000, 0, 0, 0, 10, 20, false, true, true, false}));

    // Minimised: neither.
    window.maximized = false;
    window.minimized = true;
    send({.kind = WindowEventKind::resized, .size = {0, 0}});
    send({.kind = WindowEventKind::moved, .position = {-32000, -32000}});
    // Had the minimised move been kept, it would have replaced the corner and pushed the normal
    // placement out of the previous one.
    EXPECT_EQ(record_of(store, "w"),
              (WindowStateRecord{1000, 0, 0, 0, 10, 20, false, true, true, false}));

    // Failing queries count as false.
    window.failing = {"is_maximized", "is_minimized"};
    // The window still has minimized set to true, but the query for it fails, so both events are
    // treated as those of a normal window.
    send({.kind = WindowEventKind::resized, .size = {640, 480}});
    send({.kind = WindowEventKind::moved, .position = {7, 8}});
    EXPECT_EQ(record_of(store, "w"),
              (WindowStateRecord{640, 480, 7, 8, 0, 0, false, true, true, false}));

    // Other events change nothing.
    const WindowStateRecord before = record_of(store, "w");
    // The events carry a position and a size that differ from the record, so using either would
    // show.
    for (const WindowEventKind kind : {WindowEventKind::focus_changed,
                                       WindowEventKind::scale_changed, WindowEventKind::destroyed})
        send({.kind = kind, .position = {1, 1}, .size = {1, 1}});
    EXPECT_EQ(record_of(store, "w"), before);
}

TEST(WindowStateTracking, FlagsGateEachEventAndAWindowWithoutRecordIsLeftAlone) {
    WindowStateStore store({{"w", SAVED}});
    StateWindow window;
    // Each event comes with the other one's flag, so neither may be stored.
    track_window_state(store, "w", window, STATE_POSITION,
                       {.kind = WindowEventKind::resized, .size = {1, 1}});
    track_window_state(store, "w", window, STATE_SIZE,
                       {.kind = WindowEventKind::moved, .position = {1, 1}});
    EXPECT_EQ(record_of(store, "w"), SAVED);
    track_window_state(store, "none", window, ALL_STATE_FLAGS,
                       {.kind = WindowEventKind::resized, .size = {1, 1}});
    track_window_state(store, "none", window, ALL_STATE_FLAGS,
                       {.kind = WindowEventKind::close_requested});
    // Neither a resize nor a close request makes a record. A label has to be in the store before
    // its events count.
    EXPECT_FALSE(store.cache.lock()->contains("none"));
}

TEST(WindowStateTracking, ACloseRequestCapturesTheWindowAndDropsAFailure) {
    WindowStateStore store({{"w", SAVED}});
    StateWindow window;
    window.maximized = true;
    track_window_state(store, "w", window, ALL_STATE_FLAGS,
                       {.kind = WindowEventKind::close_requested});
    // The live size of 1280 by 860 and the corner (100, 50) are left out because the window is
    // maximised.
    EXPECT_EQ(record_of(store, "w"), with(SAVED, [](auto& r) { r.maximized = true; }));

    window.maximized = false;
    window.failing = {"is_fullscreen"};
    track_window_state(store, "w", window, ALL_STATE_FLAGS,
                       {.kind = WindowEventKind::close_requested});
    // The window is in its normal state, so a full capture would have stored 1280 by 860. The old
    // size shows that the failure came before size and position were written.
    EXPECT_EQ(record_of(store, "w"), SAVED);  // maximized set false before the failure
}

}  // namespace
}  // namespace tavrino::shell
