#pragma once
// Functions that only newer systems export, looked up at run time. Each
// accessor gives the function or null; the caller takes its fallback right
// beside the call.

#include <windows.h>

namespace tavrino::platform::windows {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND window);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT rect, DWORD style, BOOL menu,
                                                 DWORD ex_style, UINT dpi);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE context);
// GetDpiForMonitor; the type argument 0 asks for the effective DPI.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR monitor, int type, UINT* dpi_x, UINT* dpi_y);
// BCryptGenRandom; the result is an NTSTATUS.
using BCryptGenRandomFn = LONG(WINAPI*)(void* algorithm, PUCHAR buffer, ULONG size, ULONG flags);

struct SystemSymbols {
    SetThreadDescriptionFn set_thread_description = nullptr;  // kernel32, Windows 10 1607
    ProcessPrngFn process_prng = nullptr;                     // bcryptprimitives, Windows 10
    GetDpiForWindowFn get_dpi_for_window = nullptr;           // user32, Windows 10 1607
    AdjustWindowRectExForDpiFn adjust_window_rect_ex_for_dpi = nullptr;           // user32, 1607
    SetProcessDpiAwarenessContextFn set_process_dpi_awareness_context = nullptr;  // user32, 1703
    GetDpiForMonitorFn get_dpi_for_monitor = nullptr;  // shcore, Windows 8.1
};

// Looked up once, on first use; safe from any thread.
const SystemSymbols& system_symbols();

// BCryptGenRandom, the random source where ProcessPrng is missing. bcrypt.dll
// is loaded on the first call only: where ProcessPrng exists the process
// never loads it. Null when it cannot be loaded; safe from any thread.
BCryptGenRandomFn bcrypt_gen_random();

}  // namespace tavrino::platform::windows
