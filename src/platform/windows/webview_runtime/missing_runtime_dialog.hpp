#pragma once
// The dialog that tells the user the WebView2 runtime is missing.

namespace tavrino::platform::windows {

// Shows the dialog and returns once the user has closed it. Its link opens
// the runtime's download page and leaves the dialog open.
void show_missing_runtime_dialog();

}  // namespace tavrino::platform::windows
