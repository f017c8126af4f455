// The product's web-view layer: the installed runtime's web view, created
// through the built-in loader. Without a runtime it shows the
// missing-runtime dialog and fails the creation.

#include <windows.h>

#include <ole2.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/system_error.hpp"
#include "platform/windows/web_view_layer.hpp"
#include "platform/windows/webview2/com_ptr.hpp"
#include "platform/windows/webview2/drop_target.hpp"
#include "platform/windows/webview2/interfaces.hpp"
#include "platform/windows/webview2/objects.hpp"
#include "platform/windows/webview2/runtime_loader.hpp"
#include "platform/windows/webview_runtime/missing_runtime_dialog.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform::windows {
namespace {

using namespace webview2;
namespace wv = webview2;

// The page channel's custom-protocol requests.
constexpr wchar_t PAGE_CHANNEL_FILTER[] = L"http://ipc.localhost/*";

// "Unspecified error (0x80004005)": the system's text for a runtime result.
std::string describe_result(HRESULT result) {
    // "0x", eight digits and the terminator take 11 characters. The unsigned cast prints a
    // negative HRESULT as its 32-bit pattern.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string text = describe_system_error(static_cast<DWORD>(result));
    // The system's text, without its own "(os error N)".
    if (const auto tail = text.rfind(" (os error "); tail != std::string::npos) text.resize(tail);
    return text + " (" + code + ")";
}

// Gives texts such as "runtime error: cannot add a page script: Unspecified error (0x80004005)".
Error runtime_failure(const std::string& what, HRESULT result) {
    return Error{"runtime error: " + what + ": " + describe_result(result)};
}

// Takes over a string the runtime allocated and frees it on return, also when the conversion
// throws. Null gives an empty text, so failed calls can pass their pointer here just to have it
// released.
std::string take_text(LPWSTR raw) {
    const unique_co_text owned(raw);
    return raw != nullptr ? to_utf8(raw) : std::string();
}

// Runs the thread's messages until `done` says so; false when the loop was
// asked to end meanwhile (the quit request is put back for the outer loop).
template <class Done>
bool wait_for(Done done) {
    // A nested message loop: window messages and runtime callbacks are dispatched while the caller
    // is still waiting, so other code of this thread can run in between. `done` is asked before
    // the first GetMessageW, so a condition that already holds returns without blocking.
    MSG message;
    while (!done()) {
        // Blocks until some message arrives, so whatever makes `done` true must also come through
        // the queue or post something to wake it.
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // -1 is an error from GetMessageW, with no message filled in to dispatch.
        if (got == -1) return false;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

// The state one asynchronous creation step shares with its handler, which
// may outlive the wait (a runtime that answers late or twice).
template <class Made>
struct Pending {
    // Taken at construction, so the state must be made on the thread that will wait for it.
    DWORD thread = ::GetCurrentThreadId();
    bool done = false;
    bool wrong_thread = false;
    // A failure code until the answer comes, so an unanswered step cannot pass for a success.
    HRESULT result = E_PENDING;
    ComPtr<Made> value;

    // Runs inside the runtime's callback. An answer on the expected thread is recorded with plain
    // writes, because wait_for reads them on that same thread. One from elsewhere only raises the
    // atomic flag and posts WM_NULL, without which GetMessageW could go on sleeping.
    HRESULT complete(HRESULT status, Made* made) {
        if (::GetCurrentThreadId() != thread) {
            // Nothing of the state is touched from another thread but the
            // flag the waiting thread reads after it wakes.
            wrong_flag.store(true);
            ::PostThreadMessageW(thread, WM_NULL, 0, 0);
            return E_UNEXPECTED;
        }
        if (done) return S_OK;  // a second answer changes nothing
        done = true;
        result = status;
        // The object is lent for the length of the callback, so it is borrowed here, not adopted;
        // it has to last until the waiting code picks it up.
        value = ComPtr<Made>::borrow(made);
        return S_OK;
    }
    // Called by the waiting thread. It copies the atomic flag into `wrong_thread`, which callers
    // read after the wait, and reports an answer from another thread as finished so that the wait
    // ends.
    bool finished() {
        if (wrong_flag.load()) {
            wrong_thread = true;
            return true;
        }
        return done;
    }
    std::atomic<bool> wrong_flag{false};
};

// What the handlers of one web view share with the view; they hold it
// weakly, so that an event after the view is gone finds nothing.
struct ViewPort {
    // Not owned: the caller's events must outlive the view, since handlers read their callbacks
    // through this pointer at each event.
    WebWindowEvents const* events = nullptr;
    DWORD thread = ::GetCurrentThreadId();
    ComPtr<Environment> environment;
    ComPtr<wv::WebView> view;
    // Page-channel requests waiting for their answer.
    struct Open {
        ComPtr<WebResourceRequestedArgs> args;
        ComPtr<Deferral> deferral;
    };
    // An entry lives from the moment its request is deferred until it is answered or the view is
    // destroyed; either way its deferral is completed.
    std::map<std::uint64_t, Open> open;
    // Counts up and is never reused, so a responder called late cannot reach a newer request.
    std::uint64_t next_id = 0;

    bool on_thread() const { return ::GetCurrentThreadId() == thread; }
};

const char* reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        default:
            // A status without a phrase here is still sent, with an empty reason.
            return "";
    }
}

// Builds the runtime's response and ends the deferred request. If the response cannot be made, the
// deferral is completed all the same, because the request would otherwise stay pending.
void answer(ViewPort& port, const ViewPort::Open& held, SchemeResponse response) {
    // SHCreateMemStream copies the bytes, so the stream does not depend on `response` afterwards.
    // It returns one reference, which is adopted.
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(response.body.empty() ? nullptr : response.body.data(),
                            static_cast<UINT>(response.body.size())));
    // The runtime takes the headers as one text with CRLF between lines and none at the end: two
    // headers become "A: 1\r\nB: 2".
    std::wstring headers;
    for (const auto& [name, value] : response.headers) {
        if (!headers.empty()) headers += L"\r\n";
        headers += to_wide(name) + L": " + to_wide(value);
    }
    ComPtr<WebResourceResponse> made;
    if (port.environment &&
        SUCCEEDED(port.environment->CreateWebResourceResponse(
            body.get(), response.status, to_wide(reason_phrase(response.status)).c_str(),
            headers.c_str(), made.put())) &&
        made) {
        held.args->put_Response(made.get());
    }
    // Must follow put_Response: completing the deferral lets the runtime go on with whatever
    // response is set by then.
    held.deferral->Complete();
}

// Reads until the stream reports an error, no bytes or S_FALSE, its sign of a short read. A body
// of 20000 bytes arrives as 16384 and then 3616. A null stream, as for a request without a body,
// gives an empty result.
std::vector<std::uint8_t> read_stream(IStream* stream) {
    std::vector<std::uint8_t> bytes;
    if (stream == nullptr) return bytes;
    std::uint8_t chunk[16384];
    for (;;) {
        ULONG got = 0;
        const HRESULT result = stream->Read(chunk, sizeof chunk, &got);
        if (FAILED(result) || got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (result == S_FALSE) break;
    }
    return bytes;
}

std::vector<std::pair<std::string, std::string>> read_headers(WebResourceRequest& request) {
    std::vector<std::pair<std::string, std::string>> headers;
    ComPtr<RequestHeaders> all;
    ComPtr<HeadersIterator> iterator;
    // Without headers or an iterator the request is still passed on, with an empty list.
    if (FAILED(request.get_Headers(all.put())) || !all ||
        FAILED(all->GetIterator(iterator.put())) || !iterator) {
        return headers;
    }
    BOOL has = FALSE;
    // A bound on a runtime that never ends the list.
    for (int left = 1000; left > 0 && SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has;
         --left) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
            headers.emplace_back(take_text(name), take_text(value));
        } else {
            // The pointers start as null, so this frees whatever a failed call may have filled in
            // and does nothing otherwise.
            take_text(name);
            take_text(value);
        }
        BOOL more = FALSE;
        if (FAILED(iterator->MoveNext(&more)) || !more) break;
    }
    return headers;
}

// One web view inside a parent window. open() must succeed before the view is of use; until then
// the window calls find no controller and do nothing, and the destructor copes with any step
// having been left out. The object owns the port strongly while its handlers hold it weakly, so
// the view's end is decided here and not by the runtime's references.
class RuntimeWebView final : public windows::WebView {
public:
    // Keeps the address of `events`, not a copy, so they must stay in place as long as the view.
    RuntimeWebView(HWND parent, const WebWindowEvents& events)
        : parent_(parent), port_(std::make_shared<ViewPort>()) {
        port_->events = &events;
    }
    // Takes things down in reverse dependence: the drop target while the parent may still exist,
    // then the held requests, then the event handlers while the view can still be called. Only
    // then is the controller closed and the references dropped, the environment last.
    ~RuntimeWebView() override {
        release_drops();
        // Unanswered requests end without an answer.
        for (auto& [id, held] : port_->open) held.deferral->Complete();
        port_->open.clear();
        if (port_->view) {
            // Each entry pairs a remove method with the token of its own registration, so just the
            // handlers that were really added are removed.
            for (const auto& [remove, token] : tokens_) (port_->view.get()->*remove)(token);
        }
        if (controller_) controller_->Close();
        port_->view.reset();
        controller_.reset();
        port_->environment.reset();
    }
    RuntimeWebView(const RuntimeWebView&) = delete;
    RuntimeWebView& operator=(const RuntimeWebView&) = delete;

    // The order matters: the controller needs the environment, and the view comes from the
    // controller. Settings, handlers, page scripts and the page channel must be in place before
    // Navigate, or the first page could load without them. The first failure is returned at once,
    // and the destructor undoes the steps already taken.
    Result<> open(const InstalledRuntime& runtime, const WebViewSpec& spec) {
        if (auto made = make_environment(runtime, spec); !made) return made;
        if (auto made = make_controller(); !made) return made;
        if (auto set = apply_settings(); !set) return set;
        if (auto attached = attach_handlers(); !attached) return attached;
        if (auto added = add_scripts(spec.page_scripts); !added) return added;
        if (auto channel = attach_page_channel(); !channel) return channel;
        controller_->put_IsVisible(TRUE);
        if (const HRESULT r = port_->view->Navigate(to_wide(spec.start_address).c_str()); FAILED(r))
            return std::unexpected(runtime_failure("the first navigation failed", r));
        // Last, and without a result: if the drop target cannot be registered, the view still
        // works, only without file drops.
        take_drops();
        return {};
    }

    void set_bounds(const RECT& area) override {
        if (controller_) controller_->put_Bounds(area);
    }
    void set_visible(bool visible) override {
        if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
    }
    void parent_moved() override {
        if (controller_) controller_->NotifyParentWindowPositionChanged();
    }
    void focus() override {
        if (controller_) controller_->MoveFocus(FocusReason::programmatic);
    }
    // The system's hold on the drop target ends while the window still exists.
    void parent_destroying() override { release_drops(); }

private:
    // Turns one asynchronous creation call into a blocking one. `start` receives the handler and
    // makes the call; the thread's messages then run until the handler has stored an answer.
    // `what` opens the error text for each way the step can fail.
    template <class Made, class Interface, class Start>
    Result<ComPtr<Made>> wait_step(const char* what, Start start) {
        // Shared with the handler, so an answer that comes after this function has returned still
        // finds its state.
        auto pending = std::make_shared<Pending<Made>>();
        auto handler = make_handler<Interface>(
            [pending](HRESULT status, Made* made) { return pending->complete(status, made); });
        // A call that fails at once is not waited for, since its completion may never come.
        if (const HRESULT r = start(handler.get()); FAILED(r))
            return std::unexpected(runtime_failure(what, r));
        if (!wait_for([&] { return pending->finished(); }))
            return fail(std::string("runtime error: ") + what + ": the program is ending");
        if (pending->wrong_thread)
            return fail(std::string("runtime error: ") + what +
                        ": the runtime answered on another thread");
        if (FAILED(pending->result)) return std::unexpected(runtime_failure(what, pending->result));
        // A successful status with no object is turned into an error, so callers may use the
        // result without a null test.
        if (!pending->value) return fail(std::string("runtime error: ") + what + ": no object");
        return pending->value;
    }

    Result<> make_environment(const InstalledRuntime& runtime, const WebViewSpec& spec) {
        // The runtime's own version is given as the version to be compatible with, so the request
        // matches what find() chose. The new object starts with one reference, which adopt takes
        // over.
        const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptionsObject(
            to_wide(spec.browser_arguments), to_wide(spec.language), runtime.version()));
        // A named local, because the callback below passes a pointer into it; it stays alive until
        // wait_step returns.
        const std::wstring folder = spec.data_folder ? spec.data_folder->native() : std::wstring();
        auto made = wait_step<Environment, EnvironmentCompletedHandler>(
            "the web view environment could not be created",
            [&](EnvironmentCompletedHandler* handler) {
                // Null instead of an empty path leaves the choice of data folder to the runtime.
                return runtime.create_environment(folder.empty() ? nullptr : folder.c_str(),
                                                  options.get(), handler);
            });
        if (!made) return std::unexpected(std::move(made.error()));
        port_->environment = std::move(*made);
        return {};
    }

    // Requires the environment from make_environment. The view is then fetched from the
    // controller, and both are kept: the controller for bounds, visibility and focus, the view for
    // pages and events.
    Result<> make_controller() {
        auto made = wait_step<Controller, ControllerCompletedHandler>(
            "the web view could not be created", [&](ControllerCompletedHandler* handler) {
                return port_->environment->CreateCoreWebView2Controller(parent_, handler);
            });
        if (!made) return std::unexpected(std::move(made.error()));
        controller_ = std::move(*made);
        if (const HRESULT r = controller_->get_CoreWebView2(port_->view.put());
            FAILED(r) || !port_->view) {
            // A success code without a view would read as no error at all, so E_POINTER stands in
            // for it.
            return std::unexpected(
                runtime_failure("the web view could not be created", FAILED(r) ? r : E_POINTER));
        }
        return {};
    }

    // The settings of the window's web view; a later interface the runtime
    // lacks is skipped, a setting it refuses fails the creation.
    Result<> apply_settings() {
        ComPtr<Settings> settings;
        if (const HRESULT r = port_->view->get_Settings(settings.put()); FAILED(r) || !settings)
            return std::unexpected(
                runtime_failure("no web view settings", FAILED(r) ? r : E_POINTER));
        Result<> outcome;
        // Keeps the first refusal only. Since the put call is an argument, it is made before this
        // runs, so later settings are still applied after one has failed.
        const auto set = [&](const char* name, HRESULT result) {
            if (outcome && FAILED(result))
                outcome = std::unexpected(runtime_failure(
                    std::string("the web view refused the setting ") + name, result));
        };
        set("IsScriptEnabled", settings->put_IsScriptEnabled(TRUE));
        set("IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
        set("AreDefaultContextMenusEnabled", settings->put_AreDefaultContextMenusEnabled(TRUE));
        set("IsZoomControlEnabled", settings->put_IsZoomControlEnabled(FALSE));
        set("AreDevToolsEnabled", settings->put_AreDevToolsEnabled(FALSE));
        // The query gives nothing when the runtime lacks the interface, and the setting is then
        // left at its default. The same holds for the three queries below.
        if (auto s4 = settings.query<Settings4>())
            set("IsGeneralAutofillEnabled", s4->put_IsGeneralAutofillEnabled(TRUE));
        if (auto s5 = settings.query<Settings5>())
            set("IsPinchZoomEnabled", s5->put_IsPinchZoomEnabled(FALSE));
        if (auto s6 = settings.query<Settings6>())
            set("IsSwipeNavigationEnabled", s6->put_IsSwipeNavigationEnabled(FALSE));
        if (auto s9 = settings.query<Settings9>())
            set("IsNonClientRegionSupportEnabled", s9->put_IsNonClientRegionSupportEnabled(TRUE));
        // Files dragged onto the view are the window's (see take_drops).
        if (auto c4 = controller_.query<Controller4>()) c4->put_AllowExternalDrop(FALSE);
        // The result of the external-drop call is not recorded, so a refusal there does not fail
        // the creation.
        return outcome;
    }

    Result<> attach_handlers() {
        // Weak, because the view holds its handlers and the port holds the view: a strong
        // reference would close a circle and keep all of them alive.
        const std::weak_ptr<ViewPort> weak = port_;
        // The main frame's navigations only: frames' are never subscribed.
        auto navigation = make_handler<NavigationStartingHandler>(
            [weak](wv::WebView*, NavigationStartingArgs* args) -> HRESULT {
                const auto port = weak.lock();
                // An event after the view's end, or on another thread, is answered with S_OK and
                // changes nothing.
                if (!port || !port->on_thread() || args == nullptr) return S_OK;
                LPWSTR raw = nullptr;
                // A navigation whose target cannot be read is not let through.
                if (FAILED(args->get_Uri(&raw))) {
                    take_text(raw);
                    args->put_Cancel(TRUE);
                    return S_OK;
                }
                const std::string target = take_text(raw);
                const auto& ask = port->events->navigation_starting;
                // Without a callback, navigations go through; with one, only a false answer
                // cancels.
                if (ask && !ask(target)) args->put_Cancel(TRUE);
                return S_OK;
            });
        auto new_window = make_handler<NewWindowRequestedHandler>(
            [weak](wv::WebView*, NewWindowRequestedArgs* args) -> HRESULT {
                const auto port = weak.lock();
                if (!port || !port->on_thread() || args == nullptr) return S_OK;
                // Handled, with no new view: nothing opens.
                args->put_Handled(TRUE);
                LPWSTR raw = nullptr;
                // An unreadable address is reported as an empty text; the request has already been
                // marked as handled.
                const std::string target = SUCCEEDED(args->get_Uri(&raw)) ? take_text(raw) : "";
                if (port->events->new_window_requested) port->events->new_window_requested(target);
                return S_OK;
            });
        // Used for both registrations. The token is copied into `tokens_` right after each
        // success, so when the second one fails the destructor still removes the first.
        EventToken token;
        if (const HRESULT r = port_->view->add_NavigationStarting(navigation.get(), &token);
            FAILED(r))
            return std::unexpected(runtime_failure("cannot watch the navigations", r));
        tokens_.emplace_back(&wv::WebView::remove_NavigationStarting, token);
        if (const HRESULT r = port_->view->add_NewWindowRequested(new_window.get(), &token);
            FAILED(r))
            return std::unexpected(runtime_failure("cannot watch the new-window requests", r));
        tokens_.emplace_back(&wv::WebView::remove_NewWindowRequested, token);
        return {};
    }

    // Each script is in before the first navigation starts. All are handed
    // over first and their completions waited for together, in one wait.
    Result<> add_scripts(const std::vector<std::string>& scripts) {
        // One state per script, in the order given. The runtime hands back an id and no object, so
        // `value` stays empty and only the status counts.
        std::vector<std::shared_ptr<Pending<IUnknown>>> added;
        added.reserve(scripts.size());
        for (const std::string& script : scripts) {
            auto pending = std::make_shared<Pending<IUnknown>>();
            auto handler = make_handler<ScriptAddedHandler>(
                [pending](HRESULT status, LPCWSTR) { return pending->complete(status, nullptr); });
            if (const HRESULT r = port_->view->AddScriptToExecuteOnDocumentCreated(
                    to_wide(script).c_str(), handler.get());
                FAILED(r)) {
                // Leaving here abandons the scripts already handed over; their handlers hold their
                // own states and can still complete.
                return std::unexpected(runtime_failure("cannot add a page script", r));
            }
            added.push_back(std::move(pending));
        }
        const auto all_finished = [&] {
            // True at once for an empty list, so no message is waited for. When it is true,
            // finished() has just run on each state, which settles the `wrong_thread` flags read
            // below.
            return std::ranges::all_of(added, [](const auto& one) { return one->finished(); });
        };
        if (!wait_for(all_finished)) return fail("runtime error: cannot add a page script");
        for (const auto& one : added) {
            if (one->wrong_thread) return fail("runtime error: cannot add a page script");
            if (FAILED(one->result))
                return std::unexpected(runtime_failure("cannot add a page script", one->result));
        }
        return {};
    }

    // Connects the page to the program in two ways: requests that match the filter, answered later
    // through a responder, and posted text messages, which come with a function to run scripts in
    // the page.
    Result<> attach_page_channel() {
        const std::weak_ptr<ViewPort> weak = port_;
        auto requested = make_handler<WebResourceRequestedHandler>(
            [weak](wv::WebView*, WebResourceRequestedArgs* args) -> HRESULT {
                const auto port = weak.lock();
                if (!port || !port->on_thread() || args == nullptr) return S_OK;
                if (!port->events->page_request) return S_OK;  // the runtime's own answer
                ComPtr<WebResourceRequest> request;
                if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
                SchemeRequest read;
                LPWSTR raw = nullptr;
                read.method = SUCCEEDED(request->get_Method(&raw)) ? take_text(raw) : "GET";
                // take_text has just freed the previous string, so the old pointer must not be
                // carried into the next call.
                raw = nullptr;
                read.address = SUCCEEDED(request->get_Uri(&raw)) ? take_text(raw) : "";
                read.headers = read_headers(*request.get());
                ComPtr<IStream> content;
                if (SUCCEEDED(request->get_Content(content.put())))
                    read.body = read_stream(content.get());
                ViewPort::Open held;
                // The answer may come long after this handler has returned, so the arguments are
                // held along with the deferral.
                held.args = ComPtr<WebResourceRequestedArgs>::borrow(args);
                // Without a deferral the answer could not be given later, so the request is left
                // to the runtime.
                if (FAILED(args->GetDeferral(held.deferral.put())) || !held.deferral) return S_OK;
                const std::uint64_t id = port->next_id++;
                // Stored before the callback is called, because the callback may answer at once,
                // from inside page_request.
                port->open.emplace(id, std::move(held));
                // Holds only the id and a weak port, so it can outlive the view. The first call
                // takes the entry out of the map; further calls, or one after the view is gone,
                // find nothing and drop their response.
                SchemeResponder respond = [weak, id](SchemeResponse response) {
                    const auto live = weak.lock();
                    if (!live) return;
                    const auto found = live->open.find(id);
                    if (found == live->open.end()) return;
                    auto taken = std::move(found->second);
                    // Erased before answering, so that a second call made during the answer cannot
                    // complete the same deferral again.
                    live->open.erase(found);
                    answer(*live, taken, std::move(response));
                };
                port->events->page_request(std::move(read), std::move(respond));
                return S_OK;
            });
        auto posted = make_handler<WebMessageReceivedHandler>(
            [weak](wv::WebView*, WebMessageReceivedArgs* args) -> HRESULT {
                const auto port = weak.lock();
                if (!port || !port->on_thread() || args == nullptr) return S_OK;
                if (!port->events->message_posted) return S_OK;
                LPWSTR raw = nullptr;
                // Only texts are messages of the page channel.
                if (FAILED(args->TryGetWebMessageAsString(&raw)) || raw == nullptr) {
                    take_text(raw);
                    return S_OK;
                }
                const std::string text = take_text(raw);
                raw = nullptr;
                const std::string source = SUCCEEDED(args->get_Source(&raw)) ? take_text(raw) : "";
                // May be kept and called later: it does nothing once the view is gone. The null
                // handler means that neither the script's result nor its failure is reported back.
                PageScriptRunner run = [weak](const std::string& script) {
                    const auto live = weak.lock();
                    if (live && live->view)
                        live->view->ExecuteScript(to_wide(script).c_str(), nullptr);
                };
                port->events->message_posted(text, source, std::move(run));
                return S_OK;
            });
        // The runtime raises WebResourceRequested only for addresses that match a filter, so the
        // handler registered below would stay silent without this.
        if (const HRESULT r = port_->view->AddWebResourceRequestedFilter(PAGE_CHANNEL_FILTER,
                                                                         ResourceContext::all);
            FAILED(r)) {
            return std::unexpected(runtime_failure("cannot filter the page channel's requests", r));
        }
        EventToken token;
        if (const HRESULT r = port_->view->add_WebResourceRequested(requested.get(), &token);
            FAILED(r))
            return std::unexpected(runtime_failure("cannot watch the page channel's requests", r));
        tokens_.emplace_back(&wv::WebView::remove_WebResourceRequested, token);
        if (const HRESULT r = port_->view->add_WebMessageReceived(posted.get(), &token); FAILED(r))
            return std::unexpected(runtime_failure("cannot watch the page's messages", r));
        tokens_.emplace_back(&wv::WebView::remove_WebMessageReceived, token);
        return {};
    }

    // Runs from parent_destroying and again from the destructor; the empty `drop_` makes the
    // second call do nothing. The system's registration is revoked first, so that no new drag
    // reaches the target once it is detached.
    void release_drops() {
        if (!drop_) return;
        ::RevokeDragDrop(parent_);
        drop_->detach();
        drop_.reset();
    }

    void take_drops() {
        auto made =
            ComPtr<FileDropTarget>::adopt(new FileDropTarget(parent_, port_->events->file_drop));
        // `drop_` is set only after a successful registration, so release_drops never revokes one
        // that was not made. RegisterDragDrop needs OLE initialized on this thread, which the
        // layer's constructor attempts.
        if (SUCCEEDED(::RegisterDragDrop(parent_, made.get()))) drop_ = std::move(made);
    }

    HWND parent_;
    std::shared_ptr<ViewPort> port_;
    ComPtr<Controller> controller_;
    // Filled by attach_handlers and attach_page_channel, emptied by nobody: the destructor walks
    // it once.
    std::vector<std::pair<HRESULT (STDMETHODCALLTYPE wv::WebView::*)(EventToken), EventToken>>
        tokens_;
    ComPtr<FileDropTarget> drop_;  // registered with the system while set
};

// Holds the runtime found at the start, if there was one, and this thread's use of OLE. The layer
// should outlive its views, whose drop targets depend on OLE, and be destroyed on the thread that
// made it, because OLE's start and end are counted per thread.
class RuntimeWebViewLayer final : public WebViewLayer {
public:
    explicit RuntimeWebViewLayer(std::optional<InstalledRuntime> runtime)
        : runtime_(std::move(runtime)), ole_(SUCCEEDED(::OleInitialize(nullptr))) {}
    ~RuntimeWebViewLayer() override {
        // Only a successful OleInitialize is balanced. S_FALSE, for a thread already initialized,
        // counts as success and needs its matching call too.
        if (ole_) ::OleUninitialize();
    }
    RuntimeWebViewLayer(const RuntimeWebViewLayer&) = delete;
    RuntimeWebViewLayer& operator=(const RuntimeWebViewLayer&) = delete;

    Result<std::unique_ptr<windows::WebView>> create_web_view(
        HWND parent, const WebViewSpec& spec, const WebWindowEvents& events) override {
        // Tested on each creation, so the dialog appears again for every attempt without a
        // runtime.
        if (!runtime_) {
            show_missing_runtime_dialog();
            return fail(
                "runtime error: Could not find the webview runtime, make sure it is installed");
        }
        auto view = std::make_unique<RuntimeWebView>(parent, events);
        // When opening fails, `view` is destroyed on return, and its destructor undoes the steps
        // that had succeeded.
        if (auto opened = view->open(*runtime_, spec); !opened)
            return std::unexpected(std::move(opened.error()));
        return std::unique_ptr<windows::WebView>(std::move(view));
    }

private:
    const std::optional<InstalledRuntime> runtime_;
    const bool ole_;
};

}  // namespace

// The search for a runtime happens here, once per layer. One installed later is not noticed until
// a new layer is created; a failed search still gives a layer, which reports the lack when a view
// is asked for.
std::unique_ptr<WebViewLayer> create_web_view_layer() {
    return std::make_unique<RuntimeWebViewLayer>(InstalledRuntime::find());
}

}  // namespace tavrino::platform::windows
