#pragma once
// A size in logical (device-independent) pixels: what the program asks of a
// window's client area and what the system is told, scaled by the monitor's
// factor.

namespace tavrino {

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

}  // namespace tavrino
