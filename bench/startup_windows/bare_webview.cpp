// The floor of the Windows start-up benchmark: the shortest way from launch
// to a web view's first navigation. A window, the runtime's client library
// at the path given, its environment, its controller, one navigation; no
// settings, no handlers, no profile folder of its own.
//
// With --guard it first makes what every first launch of the product must
// make before its window: the single-instance guard's hidden message window,
// with the guard's styles, the style set afterwards as the guard sets it.
// Its class and title are its own, so that a product launched next never
// takes it for a running instance. That run is the floor of the product's
// own start.
//
//   bare_webview.exe [--guard] CLIENT_LIBRARY ADDRESS

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

#include "platform/windows/webview2/com_ptr.hpp"
#include "platform/windows/webview2/interfaces.hpp"
#include "platform/windows/webview2/objects.hpp"

namespace {

namespace wv = tavrino::platform::windows::webview2;

wv::ComPtr<wv::Controller> controller;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_SIZE && controller) {
        RECT client{};
        GetClientRect(window, &client);
        controller->put_Bounds(client);
    }
    if (message == WM_DESTROY) {
        if (controller) controller->Close();
        controller.reset();
        PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, w, l);
}

// The guard's message window as the product makes it, under names of its
// own; it lives until the process ends.
void make_guard_window(HINSTANCE instance) {
    WNDCLASSEXW guard_class{};
    guard_class.cbSize = sizeof guard_class;
    guard_class.lpfnWndProc = DefWindowProcW;
    guard_class.hInstance = instance;
    guard_class.lpszClassName = L"com.kuvbrenta.tavrino-bench-sic";
    RegisterClassExW(&guard_class);
    HWND guard =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                        guard_class.lpszClassName, L"com.kuvbrenta.tavrino-bench-siw", 0, 0, 0, 0,
                        0, nullptr, nullptr, instance, nullptr);
    if (guard != nullptr) SetWindowLongPtrW(guard, GWL_STYLE, WS_POPUP | WS_VISIBLE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    const bool guard = count == 4 && std::wstring_view(args[1]) == L"--guard";
    if (count != (guard ? 4 : 3)) return 2;
    const std::wstring library_path = args[guard ? 2 : 1];
    const std::wstring address = args[guard ? 3 : 2];
    LocalFree(args);
    if (FAILED(OleInitialize(nullptr))) return 3;
    if (guard) make_guard_window(instance);

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"BareWebViewWindow";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"bare web view",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  1280, 860, nullptr, nullptr, instance, nullptr);
    HMODULE library = LoadLibraryW(library_path.c_str());
    const auto create = reinterpret_cast<wv::CreateEnvironmentInternalFn>(reinterpret_cast<void*>(
        GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (window == nullptr || create == nullptr) return 4;

    auto on_controller = wv::make_handler<wv::ControllerCompletedHandler>(
        [&](HRESULT result, wv::Controller* made) -> HRESULT {
            if (FAILED(result) || made == nullptr) return S_OK;
            controller = wv::ComPtr<wv::Controller>::borrow(made);
            RECT client{};
            GetClientRect(window, &client);
            controller->put_Bounds(client);
            wv::ComPtr<wv::WebView> view;
            if (SUCCEEDED(controller->get_CoreWebView2(view.put())) && view)
                view->Navigate(address.c_str());
            return S_OK;
        });
    auto on_environment = wv::make_handler<wv::EnvironmentCompletedHandler>(
        [&](HRESULT result, wv::Environment* environment) -> HRESULT {
            if (SUCCEEDED(result) && environment != nullptr)
                environment->CreateCoreWebView2Controller(window, on_controller.get());
            return S_OK;
        });
    auto options = wv::ComPtr<wv::EnvironmentOptions>::adopt(
        new wv::EnvironmentOptionsObject(L"", L"", L"86.0.616.0"));
    if (FAILED(create(true, wv::RuntimeKind::installed, nullptr, options.get(),
                      on_environment.get()))) {
        return 5;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    OleUninitialize();
    return 0;
}
