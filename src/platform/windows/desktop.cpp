// The event loop on Win32: the main thread's message queue, with a hidden
// message-only window that receives the tasks other threads post.

#include "platform/desktop.hpp"

#include <windows.h>

#include <utility>

#include "platform/windows/dpi.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/web_view_layer.hpp"
#include "platform/windows/web_window.hpp"

namespace tavrino::platform {
namespace {

using windows::describe_last_error;

constexpr wchar_t EVENT_WINDOW_CLASS[] = L"TavrinoEventWindow";
// lParam: a heap std::function<void()> that the receiver owns.
constexpr UINT WM_RUN_TASK = WM_APP + 1;
// Wakes the loop so that it sees a quit request.
constexpr UINT WM_WAKE = WM_APP + 2;

using Task = std::function<void()>;

LRESULT CALLBACK event_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_RUN_TASK) {
        const std::unique_ptr<Task> task(reinterpret_cast<Task*>(l));
        if (task && *task) (*task)();
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

class Win32Desktop final : public Desktop {
public:
    Win32Desktop(windows::unique_hwnd event_window, std::unique_ptr<windows::WebViewLayer> layer)
        : loop_thread_(::GetCurrentThreadId()),
          event_window_(std::move(event_window)),
          layer_(std::move(layer)) {}

    ~Win32Desktop() override {
        // Tasks still queued are released, not run.
        MSG message;
        while (::PeekMessageW(&message, event_window_.get(), WM_RUN_TASK, WM_RUN_TASK, PM_REMOVE)) {
            delete reinterpret_cast<Task*>(message.lParam);
        }
    }

    void run(std::function<void()> started) override {
        quit_requested_ = false;
        if (started) started();
        MSG message;
        while (!quit_requested_) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got == 0 || got == -1) break;  // WM_QUIT, or no queue left
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    void quit() override {
        // Not WM_QUIT: a modal loop running inside a callback would take it.
        quit_requested_ = true;
        ::PostMessageW(event_window_.get(), WM_WAKE, 0, 0);
    }

    void post(std::function<void()> task) override {
        auto owned = std::make_unique<Task>(std::move(task));
        if (::PostMessageW(event_window_.get(), WM_RUN_TASK, 0,
                           reinterpret_cast<LPARAM>(owned.get()))) {
            (void)owned.release();  // the event window owns it now
        }
        // The event window deletes the task when it runs it, or when it is
        // destroyed first; the analyzer cannot follow a pointer through a
        // message's LPARAM.
    }  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)

    bool on_loop_thread() const override { return ::GetCurrentThreadId() == loop_thread_; }

    Result<std::unique_ptr<NativeWebWindow>> create_web_window(const WindowSpec& window,
                                                               const WebViewSpec& web_view,
                                                               WebWindowEvents events) override {
        auto created =
            windows::Win32WebWindow::create(*layer_, window, web_view, std::move(events));
        if (!created) return std::unexpected(std::move(created.error()));
        return std::unique_ptr<NativeWebWindow>(std::move(*created));
    }

private:
    const DWORD loop_thread_;
    bool quit_requested_ = false;
    windows::unique_hwnd event_window_;
    std::unique_ptr<windows::WebViewLayer> layer_;
};

}  // namespace

Result<std::unique_ptr<Desktop>> create_desktop() {
    windows::become_dpi_aware();
    if (auto registered = windows::register_web_window_class(); !registered) {
        return std::unexpected(std::move(registered.error()));
    }

    WNDCLASSEXW event_class{};
    event_class.cbSize = sizeof event_class;
    event_class.lpfnWndProc = event_window_proc;
    event_class.hInstance = ::GetModuleHandleW(nullptr);
    event_class.lpszClassName = EVENT_WINDOW_CLASS;
    if (::RegisterClassExW(&event_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail("cannot register the event window class: " + describe_last_error());
    }
    windows::unique_hwnd event_window(::CreateWindowExW(0, EVENT_WINDOW_CLASS, L"", 0, 0, 0, 0, 0,
                                                        HWND_MESSAGE, nullptr,
                                                        ::GetModuleHandleW(nullptr), nullptr));
    if (!event_window) return fail("cannot create the event window: " + describe_last_error());

    return std::make_unique<Win32Desktop>(std::move(event_window),
                                          windows::create_web_view_layer());
}

}  // namespace tavrino::platform
