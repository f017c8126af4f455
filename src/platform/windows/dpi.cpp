/*
 * Sets the process's DPI awareness, finds the DPI of a monitor or window, and scales sizes by it.
 * Newer system calls come from system_symbols(); where one is absent, an older call stands in.
 * Awareness has to be set before windows are created or a DPI is read, since Windows gives an
 * unaware process virtualized values.
 */
#include "platform/windows/dpi.hpp"

#include <cmath>

#include "platform/windows/handles.hpp"
#include "platform/windows/system_symbols.hpp"

namespace tavrino::platform::windows {
namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
const HANDLE PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

UINT system_dpi() {
    const unique_hdc screen(::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    if (!screen) return BASE_DPI;
    const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

}  // namespace

void become_dpi_aware() {
    if (auto set_context = system_symbols().set_process_dpi_awareness_context) {
        // Fails with ERROR_ACCESS_DENIED when a manifest or an earlier call
        // has fixed the awareness already; that awareness stays.
        if (set_context(PER_MONITOR_AWARE_V2) || ::GetLastError() == ERROR_ACCESS_DENIED) return;
    }
    ::SetProcessDPIAware();
}

UINT primary_monitor_dpi() {
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (auto get_dpi = system_symbols().get_dpi_for_monitor; get_dpi && primary) {
        UINT dpi_x = 0;
        UINT dpi_y = 0;
        if (SUCCEEDED(get_dpi(primary, 0, &dpi_x, &dpi_y)) && dpi_x != 0) return dpi_x;
    }
    return system_dpi();
}

UINT window_dpi(HWND window) {
    if (auto get_dpi = system_symbols().get_dpi_for_window) {
        if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
    }
    // Reached when the lookup is absent or returns 0, as it does for an invalid window handle.
    return system_dpi();
}

LONG to_physical(double logical, UINT dpi) {
    // The product is a double, so fractions survive until lround, which takes halves away from
    // zero: 101 at 1.5 times BASE_DPI is 151.5, giving 152.
    return static_cast<LONG>(std::lround(logical * dpi / BASE_DPI));
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
    RECT rect{0, 0, client.cx, client.cy};
    if (auto adjust = system_symbols().adjust_window_rect_ex_for_dpi) {
        adjust(&rect, style, FALSE, ex_style, dpi);
    } else {
        ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    }
    // The frame grows outwards from the client's origin, so left and top can be negative;
    // subtracting them adds those borders to the size.
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace tavrino::platform::windows
