// A stand-in for the web view, linked only into test builds: a plain child
// window filling the client area. It asks the navigation handler about the
// start address when it is created and about every target a test sends it,
// and shows the address it is on as its window text.
//
// A test drives it with WM_COPYDATA, the target in UTF-8 (a final zero is
// allowed):
//   dwData 1  navigate to the target; answers 1 when allowed, 2 when refused
//   dwData 2  the page asks for a new window on the target; answers 1

#include <windows.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "platform/windows/handles.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/web_view_layer.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform::windows {
namespace {

constexpr wchar_t VIEW_CLASS[] = L"TavrinoStandInWebView";
constexpr ULONG_PTR NAVIGATE = 1;
constexpr ULONG_PTR NEW_WINDOW = 2;
constexpr LRESULT ALLOWED = 1;
constexpr LRESULT REFUSED = 2;

class StandInWebView final : public WebView {
  public:
    explicit StandInWebView(const WebWindowEvents& events) : events_(events) {}
    ~StandInWebView() override {
        if (view_) ::SetWindowLongPtrW(view_.get(), GWLP_USERDATA, 0);
    }
    StandInWebView(const StandInWebView&) = delete;
    StandInWebView& operator=(const StandInWebView&) = delete;

    Result<> open(HWND parent, const std::string& start_address) {
        view_ =
            unique_hwnd(::CreateWindowExW(0, VIEW_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                          parent, nullptr, ::GetModuleHandleW(nullptr), nullptr));
        if (!view_) return fail("cannot create the web view: " + describe_last_error());
        ::SetWindowLongPtrW(view_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        navigate(start_address);
        return {};
    }

    void set_bounds(const RECT& area) override {
        ::MoveWindow(view_.get(), area.left, area.top, area.right - area.left,
                     area.bottom - area.top, TRUE);
    }

    void focus() override { ::SetFocus(view_.get()); }

    static LRESULT CALLBACK view_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<StandInWebView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) {
            if (message == WM_COPYDATA)
                return self->on_copy_data(*reinterpret_cast<const COPYDATASTRUCT*>(l));
            if (message == WM_NCDESTROY) {
                // Destroyed with its parent; nothing is left to release.
                (void)self->view_.release();
                ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            }
        }
        return ::DefWindowProcW(window, message, w, l);
    }

  private:
    bool navigate(std::string_view target) {
        const bool allowed = !events_.navigation_starting || events_.navigation_starting(target);
        if (allowed) ::SetWindowTextW(view_.get(), to_wide(target).c_str());
        return allowed;
    }

    LRESULT on_copy_data(const COPYDATASTRUCT& data) {
        const auto* bytes = static_cast<const char*>(data.lpData);
        std::string_view target(bytes, bytes == nullptr ? 0 : data.cbData);
        if (const auto end = target.find('\0'); end != std::string_view::npos)
            target = target.substr(0, end);
        if (data.dwData == NAVIGATE) return navigate(target) ? ALLOWED : REFUSED;
        if (data.dwData == NEW_WINDOW) {
            if (events_.new_window_requested) events_.new_window_requested(target);
            return ALLOWED;
        }
        return 0;
    }

    const WebWindowEvents& events_;
    unique_hwnd view_;
};

class StandInWebViewLayer final : public WebViewLayer {
  public:
    Result<std::unique_ptr<WebView>> create_web_view(HWND parent, const WebViewSpec& spec,
                                                     const WebWindowEvents& events) override {
        WNDCLASSEXW view_class{};
        view_class.cbSize = sizeof view_class;
        view_class.lpfnWndProc = StandInWebView::view_proc;
        view_class.hInstance = ::GetModuleHandleW(nullptr);
        view_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        view_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        view_class.lpszClassName = VIEW_CLASS;
        if (::RegisterClassExW(&view_class) == 0 &&
            ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return fail("cannot register the web view class: " + describe_last_error());
        }
        auto view = std::make_unique<StandInWebView>(events);
        if (auto opened = view->open(parent, spec.start_address); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
        return std::unique_ptr<WebView>(std::move(view));
    }
};

}  // namespace

std::unique_ptr<WebViewLayer> create_web_view_layer() {
    return std::make_unique<StandInWebViewLayer>();
}

}  // namespace tavrino::platform::windows
