// The single-instance guard on Win32: a named mutex in the logon session's
// namespace, and a hidden zero-size window found by class and title that
// takes WM_COPYDATA messages.

#include "platform/instance_guard.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "platform/windows/handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform {
namespace {

using windows::to_utf8;
using windows::to_wide;
using windows::unique_handle;
using windows::unique_hwnd;
using windows::unique_local_text;

// Keeps the window out of the user's way: it takes no activation, has no taskbar button and lets
// mouse clicks through to what lies below.
constexpr DWORD MESSAGE_WINDOW_EX_STYLE =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
constexpr LONG_PTR MESSAGE_WINDOW_STYLE = WS_POPUP | WS_VISIBLE;

HINSTANCE this_module() {
    return ::GetModuleHandleW(nullptr);
}

// Holds the handle of the named mutex. release() must run on the thread that created the mutex,
// since ReleaseMutex works only for the owning thread. If the mutex already existed, this thread
// does not own it: ReleaseMutex then fails without effect and only the handle is closed.
class Win32InstanceMutex final : public InstanceMutex {
public:
    explicit Win32InstanceMutex(unique_handle mutex) : mutex_(std::move(mutex)) {}
    void release() override {
        if (!mutex_) return;
        ::ReleaseMutex(mutex_.get());
        // Leaves the handle null, which makes a second release() do nothing.
        mutex_.reset();
    }

private:
    unique_handle mutex_;
};

// Refers to a window found by name that someone else created, so it keeps a bare HWND and never
// destroys it.
class WindowPeer final : public InstanceWindowPeer {
public:
    explicit WindowPeer(HWND window) : window_(window) {}

    void send(std::uint64_t code, std::span<const std::byte> data) override {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window_, &process);
        // Has to come before the message: the receiver may want to raise its own window while
        // handling it, and Windows refuses that to a background process without this permission.
        // The process id stays 0 when the window is already gone.
        if (process != 0) ::AllowSetForegroundWindow(process);
        COPYDATASTRUCT message{};
        message.dwData = static_cast<ULONG_PTR>(code);
        message.cbData = static_cast<DWORD>(data.size());
        // The cast only satisfies the field's type; a receiver of WM_COPYDATA must treat the data
        // as read-only.
        message.lpData = const_cast<std::byte*>(data.data());
        // Waits until the running instance has handled it; the answer is not
        // looked at.
        ::SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message));
    }

private:
    HWND window_;
};

// What the window's procedure reaches through its user data.
struct MessageWindowData {
    // The window keeps a bare pointer to this struct, so it lives on the heap, where its address
    // stays the same when the owning pointer is moved.
    InstanceMessageHandler handler;
};

LRESULT CALLBACK message_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CREATE: {
            // lpCreateParams is the last argument of CreateWindowExW, here the MessageWindowData.
            // Returning 0 lets creation go on; -1 would cancel it.
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(l);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
            return 0;
        }
        // The last message a window gets; clearing the pointer here leaves nothing that could lead
        // to freed data.
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return ::DefWindowProcW(window, message, w, l);
        case WM_COPYDATA: {
            auto* data =
                reinterpret_cast<MessageWindowData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
            // The pointer is null until WM_CREATE has stored it, and a message without data
            // reaches the handler as an empty span. The bytes are valid only during the call, so a
            // handler must copy what it wants to keep.
            if (data != nullptr && data->handler && copy != nullptr) {
                std::span<const std::byte> bytes;
                if (copy->lpData != nullptr)
                    bytes = {static_cast<const std::byte*>(copy->lpData), copy->cbData};
                data->handler(static_cast<std::uint64_t>(copy->dwData), bytes);
            }
            return 1;
        }
        default:
            return ::DefWindowProcW(window, message, w, l);
    }
}

class Win32MessageWindow final : public InstanceMessageWindow {
public:
    Win32MessageWindow(std::unique_ptr<MessageWindowData> data, unique_hwnd window)
        : data_(std::move(data)), window_(std::move(window)) {}

private:
    // The window goes first: its last messages still find the data.
    std::unique_ptr<MessageWindowData> data_;
    // Must stay declared after data_, since members are destroyed in reverse order. It must also
    // be destroyed on the thread that created the window, as DestroyWindow requires.
    unique_hwnd window_;
};

class Win32InstanceSystem final : public InstanceSystem {
public:
    InstanceMutexClaim create_mutex(const std::string& name) override {
        const std::wstring wide = to_wide(name);
        unique_handle mutex(::CreateMutexW(nullptr, TRUE, wide.c_str()));
        // Read at once, before another call can replace the last error. CreateMutexW succeeds for
        // an existing name too and returns a handle to that mutex, so only this code tells a first
        // instance from a later one.
        const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
        if (!mutex) return InstanceMutexClaim{nullptr, existed};
        return InstanceMutexClaim{std::make_unique<Win32InstanceMutex>(std::move(mutex)), existed};
    }

    std::unique_ptr<InstanceWindowPeer> find_message_window(const std::string& class_name,
                                                            const std::string& title) override {
        const HWND window = ::FindWindowW(to_wide(class_name).c_str(), to_wide(title).c_str());
        if (window == nullptr) return nullptr;
        return std::make_unique<WindowPeer>(window);
    }

    std::unique_ptr<InstanceMessageWindow> create_message_window(
        const std::string& class_name, const std::string& title,
        InstanceMessageHandler handler) override {
        const std::wstring wide_class = to_wide(class_name);
        const std::wstring wide_title = to_wide(title);
        // The result of the registration is not needed: if the class is already registered in this
        // process, creating the window still works, and if it is missing, CreateWindowExW fails
        // and null is returned.
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = message_window_proc;
        window_class.hInstance = this_module();
        window_class.lpszClassName = wide_class.c_str();
        (void)::RegisterClassExW(&window_class);

        auto data = std::make_unique<MessageWindowData>(MessageWindowData{std::move(handler)});
        // With no parent this is a top-level window, the only kind FindWindowW searches; under
        // HWND_MESSAGE, find_message_window would not see it.
        unique_hwnd window(::CreateWindowExW(MESSAGE_WINDOW_EX_STYLE, wide_class.c_str(),
                                             wide_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                                             this_module(), data.get()));
        if (!window) return nullptr;
        ::SetWindowLongPtrW(window.get(), GWL_STYLE, MESSAGE_WINDOW_STYLE);
        return std::make_unique<Win32MessageWindow>(std::move(data), std::move(window));
    }

    std::optional<std::string> current_directory() override {
        // With no buffer the call returns the size including the NUL, with one the length without
        // it: "C:\work" gives 8, then 7. A second result of 8 or more means the directory changed
        // to a longer one in between, and nothing is returned.
        const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) return std::nullopt;
        std::wstring directory(needed, L'\0');
        const DWORD length = ::GetCurrentDirectoryW(needed, directory.data());
        if (length == 0 || length >= needed) return std::nullopt;
        directory.resize(length);
        // Not valid UTF-16 (a lone surrogate): not sent as text.
        const int size = static_cast<int>(directory.size());
        // The first call only counts bytes. The length is passed explicitly, so no NUL is counted
        // and the string is sized exactly.
        const int count = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, directory.data(),
                                                size, nullptr, 0, nullptr, nullptr);
        if (count <= 0) return std::nullopt;
        std::string out(static_cast<std::size_t>(count), '\0');
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, directory.data(), size, out.data(),
                              count, nullptr, nullptr);
        return out;
    }

    std::vector<std::string> command_line_arguments() override {
        int count = 0;
        wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        if (list == nullptr) return {};
        // The pointer array and its strings are one block, so a single LocalFree releases them
        // all; the cast only fits the owner's type. The texts must be copied before this goes out
        // of scope.
        const unique_local_text owned(reinterpret_cast<wchar_t*>(list));
        std::vector<std::string> arguments;
        arguments.reserve(static_cast<std::size_t>(count));
        // Lone surrogates become U+FFFD.
        for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(list[i]));
        return arguments;
    }
};

}  // namespace

InstanceSystem& instance_system() {
    // Made on the first call, and shared by every caller after that; it holds no data of its own.
    static Win32InstanceSystem system;
    return system;
}

}  // namespace tavrino::platform
