/*
 * Declares the binary contract through which the program drives the web-view runtime; there is no
 * logic here, only layouts and ids. An entry point starts the creation of an Environment, which
 * arrives at a completion handler; the Environment makes a Controller the same way, and the
 * Controller hands out the WebView. The view then gives its Settings and takes event handlers,
 * whose Invoke gets an argument object to read and answer through. Numbered interfaces extend
 * their predecessors and are reached by QueryInterface with their iid. A virtual inserted, dropped
 * or moved shifts the later slots, and calls land in the wrong function without a compile error.
 */
#pragma once
// The web-view runtime's COM interfaces, as far as this program calls or
// implements them. Each interface lists its methods in their binary order,
// every slot up to the last one used; the runtime's other interfaces and
// later slots are left out. Texts the runtime returns are CoTaskMemAlloc'ed
// and freed by the caller; texts it is given are only borrowed.

#include <windows.h>

#include <objidl.h>

#include <cstdint>

// COM interfaces are released through Release, never deleted through a
// pointer to them: they have no virtual destructor, by their binary form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tavrino::platform::windows::webview2 {

// The add_ methods fill one of these and the matching remove_ method takes it back by value. A
// subscription that is to be ended later needs its token kept.
struct EventToken {
    std::int64_t value = 0;
};

// Crosses the interface by value, so the four bytes and their order are part of the binary form.
// The default of all zeros is fully transparent; opaque white is 255 in all four.
struct Color {
    BYTE a = 0;
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;
};

// Which requests a web-resource filter sees: every kind.
enum class ResourceContext : int { all = 0 };
// Why the focus moves into the view.
enum class FocusReason : int { programmatic = 0 };
// The runtime the client library belongs to: the installed one.
enum class RuntimeKind : int { installed = 0 };

// The handlers below name these through pointers alone, so the declarations are enough here and
// the full slot lists can follow later.
struct Environment;
struct Controller;
struct WebView;
struct WebResourceResponse;

// -- the handlers this program implements -----------------------------------

struct EnvironmentCompletedHandler : IUnknown {
    // A static constant takes no room in the object and no slot in the table. ComPtr::query passes
    // U::iid to QueryInterface, so a wrong digit shows up only at run time, as a missing
    // interface.
    static constexpr GUID iid{
        0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    // Check `result` before touching `environment`. The pointer is borrowed for the duration of
    // the call; keeping it needs a reference of its own, as ComPtr::borrow takes.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Environment* environment) = 0;
};

// Second step of the creation: passed to CreateCoreWebView2Controller and called back once the
// controller exists or has failed.
struct ControllerCompletedHandler : IUnknown {
    static constexpr GUID iid{
        0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    // The same rule holds as for the environment: test `result` first, then add a reference to
    // keep the controller beyond this call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Controller* controller) = 0;
};

// Declared ahead because Invoke takes a pointer to it; the definition stands with the other
// runtime interfaces.
struct NavigationStartingArgs;
struct NavigationStartingHandler : IUnknown {
    static constexpr GUID iid{
        0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    // The decision has to be made before this returns, through args->put_Cancel: the argument
    // object declares no deferral.
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, NavigationStartingArgs* args) = 0;
};

struct NewWindowRequestedArgs;
struct NewWindowRequestedHandler : IUnknown {
    static constexpr GUID iid{
        0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    // The answer goes through `args`, by put_Handled and, where a view is to host the page,
    // put_NewWindow.
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, NewWindowRequestedArgs* args) = 0;
};

struct WebResourceRequestedArgs;
struct WebResourceRequestedHandler : IUnknown {
    static constexpr GUID iid{
        0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
    // A response can be set before returning, or later if a deferral was taken from `args` during
    // this call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, WebResourceRequestedArgs* args) = 0;
};

struct WebMessageReceivedArgs;
struct WebMessageReceivedHandler : IUnknown {
    static constexpr GUID iid{
        0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    // `args` is borrowed like the other handler arguments, so texts needed later are to be fetched
    // from it within the call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, WebMessageReceivedArgs* args) = 0;
};

// Reports the end of AddScriptToExecuteOnDocumentCreated, which returns before the script is
// registered.
struct ScriptAddedHandler : IUnknown {
    static constexpr GUID iid{
        0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    // `script_id` is what RemoveScriptToExecuteOnDocumentCreated expects. It is a borrowed text,
    // so copy it if the script may be removed later.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR script_id) = 0;
};

// The environment options, which this program implements and the runtime
// reads while it creates the environment.
struct EnvironmentOptions : IUnknown {
    // The runtime finds this interface by asking the options object for the id, so the
    // implementing QueryInterface has to answer to it.
    static constexpr GUID iid{
        0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    // Here the roles are reversed: the program fills `value` and the runtime frees it. The text
    // must therefore come from CoTaskMemAlloc; a literal or a string's own buffer would be handed
    // to the wrong deallocator.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
    // The setters need an implementation even if nobody calls them, since they hold the slots
    // between the getters.
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    // A version text, allocated for the runtime like the other getters' texts. It names the
    // browser version the program expects to be compatible with.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    // BOOL is a 32-bit integer, unlike the one-byte C++ bool; writing through a bool pointer would
    // leave three bytes of `value` unset.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;
};

// -- what the runtime implements ---------------------------------------------

struct Environment : IUnknown {
    static constexpr GUID iid{
        0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    // Asynchronous: a success code means only that the work has begun, and the controller comes
    // through `handler`. The calling thread must keep dispatching messages, or the completion does
    // not arrive.
    virtual HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* handler) = 0;
    // `headers`: "Name: value" lines separated by CR LF.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                                LPCWSTR reason, LPCWSTR headers,
                                                                WebResourceResponse** response) = 0;
    // Useful for logging or for telling which later interfaces to expect, though QueryInterface is
    // the real test for those.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
};

// The host's side of a view: its place, visibility, zoom and focus inside the parent window.
// Content and events belong to the WebView that get_CoreWebView2 returns.
struct Controller : IUnknown {
    static constexpr GUID iid{
        0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
    // Separate from the parent's own visibility: showing or hiding the parent window does not set
    // this by itself.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    // The rectangle is relative to the parent's client area and does not follow the parent's size.
    // A client area of 800 by 600 is filled by {0, 0, 800, 600}, and a resize needs a new call.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
    // Handlers typed as IUnknown only hold the slot's shape, since a pointer has the same size
    // whatever it points to. Subscribing would need the event's real handler interface, and the
    // compiler would not notice a wrong one.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler,
                                                            EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken token) = 0;
    // Sets both values in one step, which spares the intermediate state that put_Bounds followed
    // by put_ZoomFactor would pass through.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
    // Moves the keyboard focus from the host window into the page; focusing the parent window
    // alone does not put it there.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(FocusReason reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler,
                                                             EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler,
                                                                EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
    // To be called when the parent window moves on the screen. The bounds stay the same then, so
    // put_Bounds has nothing to report, yet popups and dialogs depend on the screen position.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Shuts the view down even while references to it are still held, so it is a step of its own
    // before the last Release.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The view comes with a reference for the caller, which matches ComPtr::put.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** view) = 0;
};

// Continues the table of Controller. IUnknown takes slots 0 to 2 and Controller's 23 methods 3 to
// 25, so the first method here is slot 26. An older runtime may lack the interface, in which case
// ComPtr::query gives an empty pointer.
struct Controller2 : Controller {
    static constexpr GUID iid{
        0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) = 0;
    // Shows wherever the page paints no background of its own, including before the first page has
    // loaded.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// Adds the handling of display scaling, in slots 28 to 35.
struct Controller3 : Controller2 {
    static constexpr GUID iid{
        0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
    virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
    // A factor and not a DPI value: a monitor at 144 DPI has 144 / 96 = 1.5.
    virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
    // While this is on, the runtime follows the monitor's scale by itself and replaces a value
    // given to put_RasterizationScale. Turn it off first to control the scale from the host.
    virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(IUnknown* handler,
                                                                    EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventToken token) = 0;
    // Declared as a plain int because an enumeration of that width has the same binary form. The
    // compiler therefore accepts values that the runtime may reject.
    virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(int mode) = 0;
};

// Whether the runtime takes files dragged onto the view itself.
struct Controller4 : Controller3 {
    static constexpr GUID iid{
        0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;
    // FALSE keeps dragged files from the page, which is the condition that FileDropTarget
    // describes for its window.
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

// Obtained from WebView::get_Settings. Most changes apply from the next navigation on, so set them
// before the first Navigate if the first page is to have them.
struct Settings : IUnknown {
    static constexpr GUID iid{
        0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
    // Governs the scripts of the page itself; ExecuteScript works even when this is off.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
    // Has to be on for page messages to reach a WebMessageReceivedHandler and for the
    // PostWebMessage methods to reach the page.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
    // Controls whether the page can reach objects given to AddHostObjectToScript.
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
    // Stops the user from zooming with the keyboard or the wheel. The host can still zoom through
    // Controller::put_ZoomFactor.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// First link in a chain of settings interfaces, each derived from the one before. A pointer to a
// later one can call all earlier methods, but a runtime may stop anywhere in the chain, so each
// setting is best asked for through the interface that introduces it.
struct Settings2 : Settings {
    static constexpr GUID iid{
        0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;
};

struct Settings3 : Settings2 {
    static constexpr GUID iid{
        0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
    // Covers browser shortcuts such as find, print and reload. Ordinary editing keys such as copy
    // and paste keep working.
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

struct Settings4 : Settings3 {
    static constexpr GUID iid{
        0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
    // Independent of the general autofill switch below: turning off one leaves the other as it
    // was.
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

struct Settings5 : Settings4 {
    static constexpr GUID iid{
        0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
    virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;
    // Pinching scales the page's visual viewport and does not change the zoom factor, so
    // put_IsZoomControlEnabled does not cover it.
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;
};

struct Settings6 : Settings5 {
    static constexpr GUID iid{
        0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
    virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;
    // Concerns the touch gesture that goes back or forward in the history; GoBack and GoForward
    // are separate.
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;
};

// Needed in the chain even if nobody sets the toolbar: without these two slots the methods of
// Settings8 would land two places too early.
struct Settings7 : Settings6 {
    static constexpr GUID iid{
        0x488dc902, 0x35ef, 0x42d2, {0xbc, 0x7d, 0x94, 0xb6, 0x5c, 0x4b, 0xc4, 0x9c}};
    virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(int* value) = 0;
    // The int is a set of bits, so several items are hidden by combining their values in one call.
    virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(int value) = 0;
};

struct Settings8 : Settings7 {
    static constexpr GUID iid{
        0x9e6b0e8f, 0x86ad, 0x4e81, {0x81, 0x47, 0xa9, 0xb5, 0xed, 0xb6, 0x86, 0x50}};
    virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;
};

struct Settings9 : Settings8 {
    static constexpr GUID iid{
        0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}};
    virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) = 0;
    // Lets a page mark regions that act like a title bar, for example to drag the window by them.
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;
};

// Keeps an event open after its handler has returned, so that the answer can be worked out
// elsewhere.
struct Deferral : IUnknown {
    static constexpr GUID iid{
        0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
    // Call it once the answer is in place, on failure paths too; until then the request behind the
    // event stays pending.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// Walks name and value pairs: while get_HasCurrentHeader reports TRUE, read with GetCurrentHeader
// and then call MoveNext. Starting with the check covers an empty list.
struct HeadersIterator : IUnknown {
    static constexpr GUID iid{
        0x0702fc30, 0xf43b, 0x47bb, {0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f}};
    // Fills two separate texts, and the caller has to free both.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) = 0;
    // `has_next` tells whether the new position holds a header, so FALSE ends the loop.
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;
};

struct RequestHeaders : IUnknown {
    static constexpr GUID iid{
        0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}};
    // Gives a single text. For a name that occurs several times, GetHeaders iterates over the
    // separate values.
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, HeadersIterator** values) = 0;
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
    // Covers all headers of the request, whereas GetHeaders is limited to one name.
    virtual HRESULT STDMETHODCALLTYPE GetIterator(HeadersIterator** iterator) = 0;
};

// The request as the page made it. Its texts and objects are returned with ownership, so each
// getter's result has to be freed or released.
struct WebResourceRequest : IUnknown {
    static constexpr GUID iid{
        0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    // A request without a body, such as a plain GET, can succeed here with a null stream; test the
    // pointer as well as the result.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(RequestHeaders** headers) = 0;
};

// Made by the environment; this program only hands it back.
struct WebResourceResponse : IUnknown {
    // With no slots of its own declared, a response can only be reference-counted, queried and
    // passed on. Status, headers and body are fixed through CreateWebResourceResponse.
    static constexpr GUID iid{
        0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct WebResourceRequestedArgs : IUnknown {
    static constexpr GUID iid{
        0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
    virtual HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(WebResourceResponse** response) = 0;
    // If no response is set, the request goes on as it would have without the handler. A response
    // given here replaces that.
    virtual HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* response) = 0;
    // To answer later, take the deferral before Invoke returns, keep a reference to these
    // arguments, then call put_Response and after it Complete. In the other order the request
    // would finish without the response.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(Deferral** deferral) = 0;
};

struct NavigationStartingArgs : IUnknown {
    static constexpr GUID iid{
        0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    // A redirect raises the event again with this set, so a check of get_Uri also sees the
    // addresses a navigation is forwarded to.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(RequestHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // TRUE stops the navigation and leaves the current document in place.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct NewWindowRequestedArgs : IUnknown {
    static constexpr GUID iid{
        0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(WebView* view) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(WebView** view) = 0;
    // TRUE without a view from put_NewWindow means that no window opens. If this is left FALSE,
    // the runtime opens a window of its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct WebMessageReceivedArgs : IUnknown {
    static constexpr GUID iid{
        0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // The address of the document that posted the message.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    // Works for any message, but a text comes in its JSON form: a posted hi reads as "hi" with the
    // quotes here, and as plain hi from TryGetWebMessageAsString.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Fails when the message is not a text.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

// The content side of a view: navigation, scripts, messages and request interception. It is
// obtained from a Controller, which keeps control of its placement.
struct WebView : IUnknown {
    static constexpr GUID iid{
        0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    // Returns the base interface; the later settings are reached by querying this object for
    // Settings2 and onwards.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Returns before the page has loaded. NavigationStarting handlers can still cancel the
    // navigation after this has reported success.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
    // The handler interface is declared in full here, so the compiler checks it, unlike the
    // IUnknown slots around it. The runtime holds its own reference to the handler while it is
    // subscribed.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(NavigationStartingHandler* handler,
                                                             EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken token) = 0;
    // Raised for the navigations of frames; never subscribed here.
    virtual HRESULT STDMETHODCALLTYPE
    add_FrameNavigationStarting(NavigationStartingHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler,
                                                                   EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken token) = 0;
    // The script runs in documents created afterwards, ahead of their own scripts, and not in the
    // one already loaded. Wait for `handler` before calling Navigate if the first page depends on
    // it.
    virtual HRESULT STDMETHODCALLTYPE
    AddScriptToExecuteOnDocumentCreated(LPCWSTR script, ScriptAddedHandler* handler) = 0;
    // Takes the id that ScriptAddedHandler received, not the script's text.
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // `handler` may be null: nobody waits for the result.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* image,
                                                     IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    // `json` must be valid JSON, and the page receives the parsed value. PostWebMessageAsString
    // delivers its text unparsed as a string.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceivedHandler* handler,
                                                             EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR params,
                                                                 IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    // The receiver is typed as IUnknown, which fits the out-parameter's size; using it would need
    // its own interface declared.
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event,
                                                                       IUnknown** receiver) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                             EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler,
                                                               EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    // The object is passed in a VARIANT, the form OLE Automation uses, and is exposed to scripts
    // under `name`.
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler,
                                                                           EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
    // Subscribing alone brings no calls: a request must also match a filter added with
    // AddWebResourceRequestedFilter.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(WebResourceRequestedHandler* handler,
                                                               EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;
    // `uri` is a pattern in which * stands for any run of characters and ? for a single one, so
    // one filter can cover everything below a prefix.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                    ResourceContext context) = 0;
    // Has to be given the same pattern and context as the call that added the filter.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                       ResourceContext context) = 0;
};

// -- the client library's and the loader's entry points ----------------------

// EmbeddedBrowserWebView.dll: creates the environment of the runtime the
// library belongs to, completing through `handler`.
using CreateEnvironmentInternalFn = HRESULT(STDAPICALLTYPE*)(bool check_running, RuntimeKind kind,
                                                             PCWSTR user_data_folder,
                                                             IUnknown* options,
                                                             EnvironmentCompletedHandler* handler);
// WebView2Loader.dll's documented exports.
using LoaderCreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder,
                                                           PCWSTR user_data_folder,
                                                           EnvironmentOptions* options,
                                                           EnvironmentCompletedHandler* handler);
using LoaderVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

}  // namespace tavrino::platform::windows::webview2

#pragma GCC diagnostic pop
