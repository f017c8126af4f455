#pragma once
// Scale factors and frame sizes for a per-monitor DPI aware process.

#include <windows.h>

namespace tavrino::platform::windows {

inline constexpr UINT BASE_DPI = 96;

// Per-monitor (v2) awareness where the system offers it, system awareness
// otherwise. Called once, before the first window.
void become_dpi_aware();

// The DPI of the primary monitor, of the window's monitor.
UINT primary_monitor_dpi();
UINT window_dpi(HWND window);

// Logical pixels to physical pixels at `dpi`.
LONG to_physical(double logical, UINT dpi);

// The outer size of a window of `style` whose client area is `client`, at `dpi`.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace tavrino::platform::windows
