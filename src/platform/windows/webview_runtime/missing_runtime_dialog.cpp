#include "platform/windows/webview_runtime/missing_runtime_dialog.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include "platform/windows/handles.hpp"

namespace tavrino::platform::windows {
namespace {

constexpr wchar_t TITLE[] = L"Error";
constexpr wchar_t CONTENT[] =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed or download it from "
    L"<A href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/microsoft-edge/webview2/</A>\n\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM l, LONG_PTR) {
    if (event == TDN_HYPERLINK_CLICKED) {
        // The link's target; the only link is the download page above.
        ::ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(l), nullptr, nullptr,
                        SW_SHOWNORMAL);
    }
    return S_OK;  // the dialog stays open
}

}  // namespace

void show_missing_runtime_dialog() {
    // The common controls are loaded for this dialog only: linked in, their
    // start-up (two dozen window classes, the theme) would run at every
    // launch. The executable's manifest makes the name the version 6 library
    // that has the task dialog.
    const unique_hmodule controls(
        ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!controls) return;
    // The system hands out every export as FARPROC; the real type is this.
    const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(::GetProcAddress(controls.get(), "TaskDialogIndirect")));
    if (task_dialog == nullptr) return;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = TITLE;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = CONTENT;
    config.pfCallback = on_dialog_event;
    // Nothing is done with the answer: every way out of the dialog means
    // the same.
    task_dialog(&config, nullptr, nullptr, nullptr);
}

}  // namespace tavrino::platform::windows
