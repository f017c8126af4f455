// The product's web-view layer: asks for the installed WebView2 runtime
// once, and with none found shows the missing-runtime dialog and fails the
// creation of the web view.

#include <memory>
#include <optional>
#include <string>

#include "platform/windows/web_view_layer.hpp"
#include "platform/windows/webview_runtime/missing_runtime_dialog.hpp"
#include "platform/windows/webview_runtime/runtime_probe.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform::windows {
namespace {

class RuntimeWebViewLayer final : public WebViewLayer {
  public:
    explicit RuntimeWebViewLayer(std::optional<std::wstring> runtime_version)
        : runtime_version_(std::move(runtime_version)) {}

    Result<std::unique_ptr<WebView>> create_web_view(HWND, const WebViewSpec&,
                                                     const WebWindowEvents&) override {
        if (!runtime_version_) {
            show_missing_runtime_dialog();
            return fail(
                "runtime error: Could not find the webview runtime, make sure it is installed");
        }
        // The runtime's programming interface comes with its SDK, which this
        // build is made without.
        return fail("runtime error: found the WebView2 Runtime " + to_utf8(*runtime_version_) +
                    ", but this build was made without the WebView2 SDK and cannot create a "
                    "WebView2 web view");
    }

  private:
    const std::optional<std::wstring> runtime_version_;
};

}  // namespace

std::unique_ptr<WebViewLayer> create_web_view_layer() {
    return std::make_unique<RuntimeWebViewLayer>(installed_runtime_version());
}

}  // namespace tavrino::platform::windows
