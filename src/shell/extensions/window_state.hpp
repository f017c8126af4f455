#pragma once
// The window-state store: every window's client size, position and
// maximised, visible, decorated and full-screen states, kept from one run to
// the next in ".window-state.json" in the roaming application-data folder.
//
// The rules (restore, capture, tracking, save) work on the platform's window
// interface and are plain code; the extension at the end wires them to the
// shell. Everything runs on the event loop's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/desktop.hpp"
#include "shell/extension.hpp"
#include "shell/extensions/window_state_file.hpp"

namespace tavrino::shell {

// What is restored, tracked and saved.
using StateFlags = std::uint32_t;
inline constexpr StateFlags STATE_SIZE = 0x1;      // width, height
inline constexpr StateFlags STATE_POSITION = 0x2;  // x, y, prev_x, prev_y
inline constexpr StateFlags STATE_MAXIMIZED = 0x4;
inline constexpr StateFlags STATE_VISIBLE = 0x8;
inline constexpr StateFlags STATE_DECORATIONS = 0x10;
inline constexpr StateFlags STATE_FULLSCREEN = 0x20;
inline constexpr StateFlags ALL_STATE_FLAGS = 0x3f;

// The records by label behind one lock.
class WindowStateCache {
public:
    // The records, held for as long as this view lives.
    class Locked {
    public:
        explicit Locked(WindowStateCache& cache) : lock_(cache.mutex_), records_(cache.records_) {}
        WindowStateMap& operator*() const { return records_; }
        WindowStateMap* operator->() const { return &records_; }

    private:
        std::unique_lock<std::mutex> lock_;
        WindowStateMap& records_;
    };

    WindowStateCache() = default;
    explicit WindowStateCache(WindowStateMap records) : records_(std::move(records)) {}

    Locked lock() { return Locked(*this); }

private:
    std::mutex mutex_;
    WindowStateMap records_;
};

// Held while a record is applied to a window. The window's own move and
// resize events, which the changes may raise inside the restore on the same
// thread, test it without waiting and are skipped while it is held.
class RestoreLock {
public:
    class Held {
    public:
        explicit Held(RestoreLock& lock) : lock_(lock.mutex_), held_(lock.held_) { held_ = true; }
        ~Held() { held_ = false; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        std::lock_guard<std::mutex> lock_;
        std::atomic<bool>& held_;
    };

    Held hold() { return Held(*this); }
    bool is_held() const { return held_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> held_{false};
};

struct WindowStateStore {
    explicit WindowStateStore(WindowStateMap records = {}) : cache(std::move(records)) {}

    WindowStateCache cache;
    RestoreLock restore_lock;
};

// Applies the cached record of `label` to the window (decorations, position
// when one of its corners lies on a monitor, size, maximised, full screen,
// then shown and focused when visible); a window without a record, or with
// the default one, gets a record of what it is now. The first failing window
// operation ends the restore with its error.
Result<> restore_window_state(WindowStateStore& store, std::string_view label,
                              platform::NativeWebWindow& window, StateFlags flags);

// Reads the live window into `record`; size and position only while it is
// neither maximised nor minimised. The first failing query ends it with its
// error, the fields set before it keeping their new values.
Result<> capture_window_state(const platform::NativeWebWindow& window, WindowStateRecord& record,
                              StateFlags flags);

// Follows one event of the window `label`: new sizes and positions into its
// record (not while a restore holds the lock), a capture when it is asked to
// close. Failing queries count as false.
void track_window_state(WindowStateStore& store, std::string_view label,
                        const platform::NativeWebWindow& window, StateFlags flags,
                        const platform::WindowEvent& event);

// The file: the roaming application-data folder joined with the application
// identifier and the file name; nothing when the folder cannot be resolved.
std::optional<std::filesystem::path> window_state_file_path(std::string_view app_identifier);

// The records of the file; empty, silently, when the path is unknown or the
// file is missing, unreadable or not a valid window-state file.
WindowStateMap load_window_state_file(const std::optional<std::filesystem::path>& file);

// The live windows by label.
using LiveWindows = std::map<std::string, const platform::NativeWebWindow*, std::less<>>;

// Captures every live window that has a record, then writes the whole cache
// to `file` (its folder created when missing) through a temporary file, so
// that a failed save leaves the previous file whole. A failing capture ends
// the save before anything is written.
Result<> write_window_state_file(WindowStateStore& store, const std::filesystem::path& file,
                                 const LiveWindows& windows, StateFlags flags);

// The answer of one of the store's page commands.
struct WindowStateCommandAnswer {
    std::optional<std::string> text;  // "filename"
};

// The extension's page commands: "save_window_state" (write the file now),
// "restore_state" (apply the saved state to the window `label`) and
// "filename" (the file's name). Any other command is an error.
Result<WindowStateCommandAnswer> handle_window_state_command(ShellHandle& shell,
                                                             std::string_view command,
                                                             std::string_view label,
                                                             StateFlags flags);

inline constexpr std::string_view WINDOW_STATE_EXTENSION_NAME = "window-state";

// The extension: reads the file at initialisation, restores and then tracks
// every window once it is ready, and writes the file on the exit event.
Extension window_state_extension();

}  // namespace tavrino::shell
