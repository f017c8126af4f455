#pragma once
// What the single-instance guard needs from the system: a named mutex that
// tells its first holder that it is new, a hidden message window that other
// processes find by class and title and send one message to, and the launch's
// own working directory and arguments.
//
// Threads: everything here is called on the event loop's thread; a message
// window's handler runs there too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrino::platform {

// A hold on the named mutex. The name exists while any process holds it; the
// hold ends with the object or the process.
class InstanceMutex {
public:
    virtual ~InstanceMutex() = default;
    // Gives the hold up (and the ownership, for its first holder).
    virtual void release() = 0;
};

struct InstanceMutexClaim {
    std::unique_ptr<InstanceMutex> mutex;  // nothing when it could not be made
    bool existed = false;                  // another process held the name already
};

// A running instance's message window, as another process found it.
class InstanceWindowPeer {
public:
    virtual ~InstanceWindowPeer() = default;
    // Lets the running instance take the foreground, then sends it one
    // message and waits until it has been handled. Failures change nothing.
    virtual void send(std::uint64_t code, std::span<const std::byte> data) = 0;
};

// This process's message window; it goes with the object.
class InstanceMessageWindow {
public:
    virtual ~InstanceMessageWindow() = default;
};

// One received message: its code and exactly the bytes the sender counted.
using InstanceMessageHandler =
    std::function<void(std::uint64_t code, std::span<const std::byte> data)>;

class InstanceSystem {
public:
    virtual ~InstanceSystem() = default;

    // Creates the named mutex, initially owned when it is new.
    virtual InstanceMutexClaim create_mutex(const std::string& name) = 0;
    // The message window of that class and title, if one exists (on Linux:
    // only one of this user's processes).
    virtual std::unique_ptr<InstanceWindowPeer> find_message_window(const std::string& class_name,
                                                                    const std::string& title) = 0;
    // Creates this process's message window; nothing when it cannot be made.
    virtual std::unique_ptr<InstanceMessageWindow> create_message_window(
        const std::string& class_name, const std::string& title,
        InstanceMessageHandler handler) = 0;

    // The current directory: UTF-8 on Windows (nothing when it is not valid
    // UTF-16), the path's bytes elsewhere; nothing when it cannot be read.
    virtual std::optional<std::string> current_directory() = 0;
    // Every argument of the command line, the program first, as the system
    // splits it: UTF-8 on Windows, the bytes elsewhere.
    virtual std::vector<std::string> command_line_arguments() = 0;
};

// This build's.
InstanceSystem& instance_system();

}  // namespace tavrino::platform
