#pragma once
// Windows with a web view: the description that create_web_window takes.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/logical_size.hpp"
#include "platform/desktop.hpp"
#include "shell/shell_handle.hpp"
#include "url/url.hpp"

namespace tavrino::shell {

// The browser runtime's command line: the features switched off for every
// web view, then the autoplay switch that media playback without a user
// gesture needs.
inline constexpr std::string_view BROWSER_ARGUMENTS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
    " --autoplay-policy=no-user-gesture-required";
static_assert(BROWSER_ARGUMENTS.size() == 105);

struct MinContentSize {
    std::optional<double> width;
    std::optional<double> height;
};

struct WebWindowSpec {
    std::string window_label;
    url::Url start_address;
    std::string window_title;
    LogicalSize content_size{800, 600};
    MinContentSize min_content_size;
    NavigationRule navigation_rule;                  // empty: every navigation proceeds
    std::optional<platform::IconImage> window_icon;  // empty: the context's default icon
};

// A description with the shell's defaults for a window `label` on `start`.
WebWindowSpec web_window_spec(std::string label, url::Url start);

// Creates the window and its web view and registers it under its label. On
// success the navigation rule is attached and the first navigation to the
// start address has been started.
Result<WindowHandle> create_web_window(ShellHandle& shell, WebWindowSpec spec);

// The web view's profile folder: the per-user local application-data folder
// joined with the application identifier; nothing when the folder cannot be
// resolved.
std::optional<std::filesystem::path> local_app_data_dir(std::string_view app_identifier);

}  // namespace tavrino::shell
