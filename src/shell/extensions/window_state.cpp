/*
 * Moves window geometry and states between live windows, a map of records keyed by label, and a
 * file. Initialisation fills the map from the file; a window that becomes ready is restored from
 * its record and then followed through its events; the exit event or a page command captures the
 * live windows again and writes the map. The hooks share the store through the shell's extension
 * state, which must be set before a window is ready, or that window is left untracked. A restore
 * takes the restore lock first and the cache lock second.
 */
#include "shell/extensions/window_state.hpp"

#include <array>
#include <memory>
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "shell/shell_handle.hpp"

namespace tavrino::shell {
namespace {

using platform::MonitorArea;
using platform::NativeWebWindow;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowEvent;
using platform::WindowEventKind;

// With several bits in `bit`, one of them is enough: flags 0x2 against STATE_SIZE | STATE_POSITION
// (0x3) gives true.
bool has(StateFlags flags, StateFlags bit) {
    return (flags & bit) != 0;
}

// The value of a query, or false when it fails.
bool or_false(const Result<bool>& answer) {
    return answer.value_or(false);
}

// a + b in wrapping signed 32-bit arithmetic.
std::int32_t wrapping_sum(std::int32_t a, std::uint32_t b) {
    // Unsigned overflow wraps by definition where signed overflow would be undefined: 2147483647
    // plus 1 gives -2147483648, and -100 plus 800 gives 700 as usual.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

bool lies_on(PhysicalPosition point, const MonitorArea& monitor) {
    // The 64-bit edges keep left + width from overflowing. Right and bottom are exclusive: on a
    // monitor at 0 that is 1920 wide, x = 1919 lies on it and x = 1920 does not.
    const std::int64_t left = monitor.position.x;
    const std::int64_t top = monitor.position.y;
    return left <= point.x && point.x < left + monitor.size.width && top <= point.y &&
           point.y < top + monitor.size.height;
}

// Whether a corner of the record's rectangle lies on one of the monitors.
Result<bool> on_a_monitor(const NativeWebWindow& window, const WindowStateRecord& record) {
    auto monitors = window.monitors();
    if (!monitors) return std::unexpected(std::move(monitors.error()));
    const std::int32_t right = wrapping_sum(record.x, record.width);
    const std::int32_t bottom = wrapping_sum(record.y, record.height);
    const std::array<PhysicalPosition, 4> corners = {
        PhysicalPosition{record.x, record.y}, PhysicalPosition{right, record.y},
        PhysicalPosition{record.x, bottom}, PhysicalPosition{right, bottom}};
    // One corner on one monitor is enough. A record at -100, 50 of 800 by 600 has its top right
    // corner at 700, 50, which a monitor at 0, 0 of 1920 by 1080 contains.
    for (const PhysicalPosition& corner : corners)
        for (const MonitorArea& monitor : *monitors)
            if (lies_on(corner, monitor)) return true;
    return false;
}

// Ends the enclosing function with the error of a failed operation; on success the value is
// dropped and the code goes on. The do-while makes it a single statement, so it can follow an `if`
// without braces.
#define TRY(expression)                                                                          \
    do {                                                                                         \
        if (auto done_ = (expression); !done_) return std::unexpected(std::move(done_.error())); \
    } while (false)

// Applies `record`; gives whether the window is to be shown.
// Reads one state of the live window into `field` when `bit` is in `flags`.
Result<> read_flag(const NativeWebWindow& window, StateFlags flags, StateFlags bit,
                   Result<bool> (NativeWebWindow::*query)() const, bool& field) {
    // A bit that is off counts as success without a query, and `field` keeps its value.
    if (!has(flags, bit)) return {};
    auto answer = (window.*query)();
    if (!answer) return std::unexpected(std::move(answer.error()));
    field = *answer;
    return {};
}

// The record's `visible` is handed back instead of applied, so that the caller can show the window
// after the other changes. Steps done before a failure stay applied.
Result<bool> apply_record(NativeWebWindow& window, const WindowStateRecord& record,
                          StateFlags flags) {
    if (has(flags, STATE_DECORATIONS)) TRY(window.set_decorations(record.decorated));
    if (has(flags, STATE_POSITION)) {
        auto on_screen = on_a_monitor(window, record);
        if (!on_screen) return std::unexpected(std::move(on_screen.error()));
        if (*on_screen) {
            // Maximising moves the window, and tracking then puts the maximised corner in x and y.
            // A window at 200, 150 that is maximised to 0, 0 has 0, 0 recorded as its position and
            // 200, 150 as the previous one, so the previous corner is the one to set here.
            const PhysicalPosition corner = record.maximized
                                                ? PhysicalPosition{record.prev_x, record.prev_y}
                                                : PhysicalPosition{record.x, record.y};
            TRY(window.set_outer_position(corner));
        }
    }
    // Position and size come before maximising, so that a window still in its normal state takes
    // them as its normal geometry.
    if (has(flags, STATE_SIZE))
        TRY(window.set_inner_size(PhysicalSize{record.width, record.height}));
    // A record never un-maximises.
    if (has(flags, STATE_MAXIMIZED) && record.maximized) TRY(window.maximize());
    // Unlike maximising, this works both ways: a record with false takes the window out of full
    // screen.
    if (has(flags, STATE_FULLSCREEN)) TRY(window.set_fullscreen(record.fullscreen));
    return record.visible;
}

// The default record with what the live window is now.
Result<WindowStateRecord> record_of_live_window(const NativeWebWindow& window, StateFlags flags) {
    // Fields whose bit is off keep their default values, and so do prev_x and prev_y, as the live
    // window has no answer for them.
    WindowStateRecord record = DEFAULT_WINDOW_STATE;
    if (has(flags, STATE_SIZE)) {
        auto size = window.inner_size();
        if (!size) return std::unexpected(std::move(size.error()));
        record.width = size->width;
        record.height = size->height;
    }
    if (has(flags, STATE_POSITION)) {
        auto position = window.outer_position();
        if (!position) return std::unexpected(std::move(position.error()));
        record.x = position->x;
        record.y = position->y;
    }
    TRY(read_flag(window, flags, STATE_MAXIMIZED, &NativeWebWindow::is_maximized,
                  record.maximized));
    TRY(read_flag(window, flags, STATE_VISIBLE, &NativeWebWindow::is_visible, record.visible));
    TRY(read_flag(window, flags, STATE_DECORATIONS, &NativeWebWindow::is_decorated,
                  record.decorated));
    TRY(read_flag(window, flags, STATE_FULLSCREEN, &NativeWebWindow::is_fullscreen,
                  record.fullscreen));
    return record;
}

}  // namespace

Result<> restore_window_state(WindowStateStore& store, std::string_view label,
                              NativeWebWindow& window, StateFlags flags) {
    // This must be held before the window is touched. The changes can raise move and resize events
    // on this same thread, and their handlers have to return on the held flag before they ask for
    // the cache mutex, which is taken next and cannot be locked twice by one thread.
    const RestoreLock::Held restoring = store.restore_lock.hold();
    const auto records = store.cache.lock();
    // Stays true for a window without a saved record, so such a window is shown as well when
    // STATE_VISIBLE is set.
    bool show = true;
    const auto saved = records->find(label);
    // A record equal to the default counts as nothing saved and is replaced by the live values.
    if (saved != records->end() && saved->second != DEFAULT_WINDOW_STATE) {
        auto shown = apply_record(window, saved->second, flags);
        if (!shown) return std::unexpected(std::move(shown.error()));
        show = *shown;
    } else {
        auto live = record_of_live_window(window, flags);
        // A failed query returns before the map is changed, so no half-read record is stored.
        if (!live) return std::unexpected(std::move(live.error()));
        records->insert_or_assign(std::string(label), *live);
    }
    // A restore never hides a window.
    if (has(flags, STATE_VISIBLE) && show) {
        TRY(window.show());
        TRY(window.set_focus());
    }
    return {};
}

Result<> capture_window_state(const NativeWebWindow& window, WindowStateRecord& record,
                              StateFlags flags) {
    bool maximized = false;
    // The answer is needed for size and position too, as it decides further down whether the
    // geometry may be taken.
    if (has(flags, STATE_SIZE | STATE_POSITION | STATE_MAXIMIZED)) {
        auto answer = window.is_maximized();
        if (!answer) return std::unexpected(std::move(answer.error()));
        maximized = *answer;
    }
    bool minimized = false;
    if (has(flags, STATE_SIZE | STATE_POSITION)) {
        auto answer = window.is_minimized();
        if (!answer) return std::unexpected(std::move(answer.error()));
        minimized = *answer;
    }
    // The query may have run only for the geometry, so the record's own field changes only when
    // its bit is set.
    if (has(flags, STATE_MAXIMIZED)) record.maximized = maximized;
    TRY(read_flag(window, flags, STATE_FULLSCREEN, &NativeWebWindow::is_fullscreen,
                  record.fullscreen));
    TRY(read_flag(window, flags, STATE_DECORATIONS, &NativeWebWindow::is_decorated,
                  record.decorated));
    TRY(read_flag(window, flags, STATE_VISIBLE, &NativeWebWindow::is_visible, record.visible));
    // Keeps the normal geometry in the record: a window of 800 by 600 that is now maximised to
    // 1920 by 1080 leaves 800 and 600 in place, with `maximized` set beside them when its bit is
    // on.
    if (maximized || minimized) return {};
    if (has(flags, STATE_SIZE)) {
        auto size = window.inner_size();
        if (!size) return std::unexpected(std::move(size.error()));
        // A size with a zero side is not stored; width and height change together or not at all.
        if (size->width != 0 && size->height != 0) {
            record.width = size->width;
            record.height = size->height;
        }
    }
    if (has(flags, STATE_POSITION)) {
        auto position = window.outer_position();
        if (!position) return std::unexpected(std::move(position.error()));
        record.x = position->x;
        record.y = position->y;
    }
    return {};
}

void track_window_state(WindowStateStore& store, std::string_view label,
                        const NativeWebWindow& window, StateFlags flags, const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::resized: {
            if (!has(flags, STATE_SIZE) || store.restore_lock.is_held()) return;
            // The maximised size must not replace the normal one, which the window needs when it
            // is un-maximised later.
            if (or_false(window.is_maximized()) || or_false(window.is_minimized())) return;
            const auto records = store.cache.lock();
            const auto record = records->find(label);
            // Events update records but never create them; attach_window_state makes sure there is
            // one before it registers the handler.
            if (record == records->end()) return;
            record->second.width = event.size.width;
            record->second.height = event.size.height;
            return;
        }
        case WindowEventKind::moved: {
            if (!has(flags, STATE_POSITION) || store.restore_lock.is_held()) return;
            // Maximised is not tested here, unlike for sizes: the move that comes with maximising
            // is what shifts the normal corner into prev_x and prev_y.
            if (or_false(window.is_minimized())) return;
            const auto records = store.cache.lock();
            const auto record = records->find(label);
            if (record == records->end()) return;
            // The old corner has to be copied before it is overwritten. Moves from 10, 10 to 20,
            // 20 and on to 30, 30 leave 20, 20 as the previous corner.
            record->second.prev_x = record->second.x;
            record->second.prev_y = record->second.y;
            record->second.x = event.position.x;
            record->second.y = event.position.y;
            return;
        }
        // The window can still be queried here. Once it is gone a save no longer captures it and
        // writes the record as this step left it. A failed query is ignored, and the fields read
        // before it stay.
        case WindowEventKind::close_requested: {
            const auto records = store.cache.lock();
            const auto record = records->find(label);
            if (record == records->end()) return;
            (void)capture_window_state(window, record->second, flags);
            return;
        }
        default:
            return;
    }
}

std::optional<std::filesystem::path> window_state_file_path(std::string_view app_identifier) {
    auto base = platform::roaming_app_data_base();
    if (!base) return std::nullopt;
    // Both names are UTF-8 and are converted explicitly, because a path built from a plain narrow
    // string is read in the system's code page on Windows.
    return *base / platform::path_from_utf8(app_identifier) /
           platform::path_from_utf8(WINDOW_STATE_FILE_NAME);
}

WindowStateMap load_window_state_file(const std::optional<std::filesystem::path>& file) {
    // With an empty map every window is treated at its first restore as one that was never saved.
    if (!file) return {};
    auto text = platform::read_whole_file(*file, WINDOW_STATE_FILE_MAX_SIZE);
    if (!text) return {};
    auto records = parse_window_state_file(*text);
    if (!records) return {};
    return std::move(*records);
}

Result<> write_window_state_file(WindowStateStore& store, const std::filesystem::path& file,
                                 const LiveWindows& windows, StateFlags flags) {
    // The lock is kept until the file is written, so the records cannot change between capture and
    // write.
    const auto records = store.cache.lock();
    // Records without a live window are written as they are, which keeps the state of windows
    // already closed or not opened in this run. A live window without a record does not gain one
    // here.
    for (auto& [label, record] : *records) {
        const auto live = windows.find(label);
        if (live != windows.end()) TRY(capture_window_state(*live->second, record, flags));
    }
    if (auto made = platform::create_folder_tree(file.parent_path()); !made) {
        return fail("cannot create the folder \"" + platform::path_to_utf8(file.parent_path()) +
                    "\": " + made.error().text);
    }
    return platform::replace_file_atomically(file, format_window_state_file(*records));
}

// ---- The extension ---------------------------------------------------------

namespace {

// The state exists only after read_window_state_file has run, so each caller tests the pointer for
// null.
std::shared_ptr<WindowStateStore> store_of(const ShellHandle& shell) {
    return shell.extension_state<WindowStateStore>(WINDOW_STATE_EXTENSION_NAME);
}

// For a save an unresolved folder is an error, whereas initialisation passes the empty path on and
// starts without records.
Result<std::filesystem::path> file_of(const ShellHandle& shell) {
    auto file = window_state_file_path(shell.context().settings.app_identifier);
    if (!file) return fail("the roaming application-data folder cannot be resolved");
    return std::move(*file);
}

// The live windows that carry a web view under their own label.
LiveWindows live_windows(const ShellHandle& shell) {
    LiveWindows windows;
    // The pointers are borrowed from the shell's entries, so the map is for immediate use on the
    // loop's thread and must not be kept.
    for (const auto& [label, entry] : shell.state().windows)
        if (entry->registered && entry->native) windows.emplace(label, entry->native.get());
    return windows;
}

Result<> save(ShellHandle& shell, StateFlags flags) {
    const auto store = store_of(shell);
    if (!store) return fail("the window-state store is not initialised");
    auto file = file_of(shell);
    if (!file) return std::unexpected(std::move(file.error()));
    // The windows are listed inside the request, on the loop's thread, together with their
    // capture. The locals can be captured by reference because the call gives back the result of
    // the write and so has to wait for it.
    return shell.run_on_loop(
        [&] { return write_window_state_file(*store, *file, live_windows(shell), flags); });
}

Result<> restore(const ShellHandle& shell, const WindowHandle& window, StateFlags flags) {
    const auto store = store_of(shell);
    if (!store) return fail("the window-state store is not initialised");
    const std::string label = window.label();
    const auto apply = [&](NativeWebWindow& native) {
        return restore_window_state(*store, label, native, flags);
    };
    // One reference: the request fits in the function object itself.
    return window.with_native<void>([&apply](NativeWebWindow& native) { return apply(native); });
}

Result<> read_window_state_file(ShellHandle& shell, const json::Value&) {
    auto file = window_state_file_path(shell.context().settings.app_identifier);
    // The store is set even when there is no path or no readable file, since restoring, tracking
    // and saving all depend on it.
    shell.set_extension_state(WINDOW_STATE_EXTENSION_NAME,
                              std::make_shared<WindowStateStore>(load_window_state_file(file)));
    return {};
}

void attach_window_state(ShellHandle& shell, const WindowHandle& window) {
    const auto store = store_of(shell);
    if (!store) return;
    (void)restore(shell, window, ALL_STATE_FLAGS);
    const std::string label = window.label();
    {
        // A restore that failed may have stored no record, and tracking and saving pass over
        // labels without one, so the default goes in; an existing record is left alone. The block
        // ends the lock before the handler is registered.
        const auto records = store->cache.lock();
        records->try_emplace(label, DEFAULT_WINDOW_STATE);
    }
    (void)window.on_window_event([store, label, window](const WindowEvent& event) {
        // Other kinds are turned away before the native window is looked up. The handler outlives
        // this function, so it owns its copies of the store pointer, the label and the window
        // handle.
        if (event.kind != WindowEventKind::moved && event.kind != WindowEventKind::resized &&
            event.kind != WindowEventKind::close_requested) {
            return;
        }
        const auto track = [&](const NativeWebWindow& native) {
            track_window_state(*store, label, native, ALL_STATE_FLAGS, event);
        };
        (void)window.with_native<void>([&track](NativeWebWindow& native) -> Result<> {
            track(native);
            return {};
        });
    });
}

void save_window_states_on_exit(ShellHandle& shell, const RunEvent& event) {
    // Tracking changes only the cache; the file is written here and by the "save_window_state"
    // command.
    if (event.kind != RunEventKind::exit) return;
    (void)save(shell, ALL_STATE_FLAGS);
}

}  // namespace

Result<WindowStateCommandAnswer> handle_window_state_command(ShellHandle& shell,
                                                             std::string_view command,
                                                             std::string_view label,
                                                             StateFlags flags) {
    if (command == "save_window_state") {
        // `label` plays no part in a save. `flags` limits what is captured from the live windows,
        // while the whole cache is still written.
        TRY(save(shell, flags));
        return WindowStateCommandAnswer{};
    }
    if (command == "restore_state") {
        // The label must name a window that exists now; a saved record alone is not enough.
        const auto window = shell.find_window_by_label(label);
        if (!window) return fail("no window with label `" + std::string(label) + "`");
        TRY(restore(shell, *window, flags));
        return WindowStateCommandAnswer{};
    }
    if (command == "filename") return WindowStateCommandAnswer{std::string(WINDOW_STATE_FILE_NAME)};
    return fail("unknown window-state command `" + std::string(command) + "`");
}

// Designated initialisers must follow the order in which Extension declares its members, so a
// further hook has to go in at its own place.
Extension window_state_extension() {
    return Extension{.name = std::string(WINDOW_STATE_EXTENSION_NAME),
                     .initialise = read_window_state_file,
                     .on_event = save_window_states_on_exit,
                     .on_window_ready = attach_window_state};
}

#undef TRY

}  // namespace tavrino::shell
