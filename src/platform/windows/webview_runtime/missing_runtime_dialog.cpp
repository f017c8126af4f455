#include "platform/windows/webview_runtime/missing_runtime_dialog.hpp"

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

namespace tavrino::platform::windows {
namespace {

constexpr wchar_t TITLE[] = L"Error";
constexpr wchar_t CONTENT[] =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed or download it from "
    L"<A href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/microsoft-edge/webview2/</A>\n\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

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
    ::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace tavrino::platform::windows
