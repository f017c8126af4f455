// A web-view runtime for the tests, built as the runtime's client library
// (EmbeddedBrowserWebView.dll) and as a loader library (WebView2Loader.dll).
// Its web view is a plain child window whose text is the current address.
// It writes every call the program makes to the log file named by
// TAVRINO_TEST_RUNTIME_LOG, one line each, and takes its behaviour from
// TAVRINO_TEST_RUNTIME (comma-separated):
//   fail-environment    the environment completes with E_FAIL
//   fail-controller     the controller completes with E_ABORT
//   no-later-settings   the settings answer no interface after the third
//   refuse:NAME         the setting NAME answers E_ACCESSDENIED
//   slow-controller     the controller completes after four seconds
//   twice               the environment's handler is called twice
//   other-thread        the environment's handler is called on another thread
//
// The tests drive the view with WM_COPYDATA to its window, the text in UTF-8;
// the answer is given back:
//   1 TARGET       the user follows a link: 1 proceeds, 2 cancelled
//   2 TARGET       the page asks for a new window: 1 handled and nothing made
//   3 TARGET       a frame navigates: 1 nobody asked, 2 a handler was asked
//   4 TEXT         the page posts TEXT: 1 delivered
//   5 URI|NAME: VALUE|...   a request of the page; the answer is the status
//                  of the response (0: none), logged with its headers and body
//   6 TARGET       a server redirect: as 1
//   7 PATH         the user drops the file on the view; the answer is the
//                  drop effect (1: copy)
//   8 JSON         the page posts a message that is not a text: 1 delivered

#include <windows.h>

#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/webview2/com_ptr.hpp"
#include "platform/windows/webview2/interfaces.hpp"

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

using namespace tavrino::platform::windows::webview2;

// Raised by each Object's constructor and lowered by its destructor, then logged when the library
// is unloaded: 0 there means that all references were given back. Atomic because objects can also
// be made on the runtime's own thread.
std::atomic<long> live_objects{0};

// Converts in two passes, the first only to learn the size. The length is passed explicitly, so no
// terminator is counted: one wide character such as U+00E9 gives n = 2. Empty text returns early
// because the Windows call treats a length of 0 as an error.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The reverse of utf8, with the same two passes and the same early return for empty text.
std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// On success the call returns the length without the terminator; when the buffer is too small it
// returns the size needed. A value of 511 characters therefore still fits, while one of 512
// returns 513 and fails the second test. Unset, empty and too long all come back as an empty
// string.
std::string setting_of(const char* name) {
    char value[512] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Commas are put around both the list and the word, so only whole entries match: in
// ",slow-controller,twice," the word "twice" is found but "slow" is not. A space after a comma in
// the variable would prevent the match. The variable is read anew at each call.
bool behaves(std::string_view what) {
    const std::string all = "," + setting_of("TAVRINO_TEST_RUNTIME") + ",";
    return all.find("," + std::string(what) + ",") != std::string::npos;
}

// The log, opened once for the process: opened and closed for every line,
// a call into this runtime cost a third of a millisecond under Wine, which a
// program's start-up timing charged to each call a real runtime answers in
// microseconds. Appends only, so each line lands at the end, whoever else
// (a second instance) writes too; never closed, the process ends it.
HANDLE log_file() {
    static const HANDLE file = [] {
        const std::string path = setting_of("TAVRINO_TEST_RUNTIME_LOG");
        // Without a log path the invalid handle is what gets kept, and record then drops each line
        // for the rest of the process.
        if (path.empty()) return INVALID_HANDLE_VALUE;
        // The sharing flags let a test read or delete the log, and another instance write to it,
        // while this handle stays open.
        return CreateFileA(path.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

// One line of the log; line breaks escaped.
void record(const std::string& line) {
    const HANDLE file = log_file();
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text;
    for (const char c : line) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    text += "\n";
    DWORD written = 0;
    // The finished line goes out in a single write, so lines recorded by different threads do not
    // get mixed in the middle.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Uses the COM task allocator because whoever receives a text from a COM getter frees it with
// CoTaskMemFree. The view need not be terminated, hence the extra character: a text of 5 takes 6
// wide characters. Ownership passes to the caller.
LPWSTR co_text(std::wstring_view text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

// IUnknown for the runtime's objects, counted in live_objects.
template <class Interface>
class Object : public Interface {
public:
    Object() { ++live_objects; }
    virtual ~Object() { --live_objects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Clears the output first, so a refused caller holds null and not a stale pointer. The same
    // pointer serves each accepted interface, which works because a later version of an interface
    // extends the method table of the earlier one. The AddRef is the reference that the caller has
    // to release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !answers(iid)) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Keeps the new count in a local, since references_ is gone once the object has deleted
    // itself.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Used by QueryInterface for anything but IUnknown. An interface that carries its own iid is
    // compared here; one that does not gets false, so classes for plain OLE interfaces override
    // this, as do those that answer several versions.
    virtual bool answers(REFIID iid) {
        if constexpr (requires { Interface::iid; }) {
            return IsEqualIID(iid, Interface::iid);
        } else {
            return false;
        }
    }

private:
    // Starts at 1, which is the creator's reference. A new object must therefore go into a ComPtr
    // with adopt; borrow would add a second reference and the count would not get back to 0.
    std::atomic<ULONG> references_{1};
};

// Delayed tasks by timer id. post adds them and the task window's procedure removes them, with no
// lock, so both must be on the same thread.
std::map<UINT_PTR, std::function<void()>>& timed_tasks() {
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}

// Runs `task` on this thread's message loop, soon (or after `delay` ms).
void post(std::function<void()> task, UINT delay = 0) {
    // Made once, by the first call, and owned by the thread that makes it. Windows delivers a
    // window's messages on its owner's thread, so that first call decides where later tasks run,
    // and that thread has to pump messages.
    static HWND window = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_TIMER) {
                // A Windows timer repeats until it is killed, and each task here is meant to run
                // once.
                KillTimer(w, wp);
                const auto found = timed_tasks().find(wp);
                if (found == timed_tasks().end()) return 0;
                // The task is moved out and its entry erased before it runs, because the task may
                // itself post a delayed one and so change the map.
                auto run = std::move(found->second);
                timed_tasks().erase(found);
                run();
                return 0;
            }
            if (m == WM_APP) {
                // Takes back ownership of the function that post allocated, so it is freed after
                // the run.
                std::unique_ptr<std::function<void()>> run(
                    reinterpret_cast<std::function<void()>*>(lp));
                (*run)();
                return 0;
            }
            return DefWindowProcW(w, m, wp, lp);
        };
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TavrinoTestRuntimeTasks";
        RegisterClassW(&c);
        // A message-only window: it is not shown and gets no broadcasts, but posted messages and
        // timers reach it.
        return CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               c.hInstance, nullptr);
    }();
    // In both branches the task starts only when the loop gets to it, so a completion handler is
    // not called from inside the call that asked for it.
    if (delay > 0) {
        static UINT_PTR next = 1;
        // The same number must serve as map key and timer id, so it is raised only in the SetTimer
        // call after this: the first task gets 1, the next 2.
        timed_tasks().emplace(next, std::move(task));
        SetTimer(window, next++, delay, nullptr);
        return;
    }
    // Ownership of the allocated function travels in the message's last parameter and ends in the
    // window procedure.
    PostMessageW(window, WM_APP, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// One object stands for all versions of the settings interface. Switches are kept by name, and
// each write is logged whether or not it is accepted.
class TestSettings final : public Object<Settings9> {
public:
    bool answers(REFIID iid) override {
        const GUID early[] = {Settings::iid, Settings2::iid, Settings3::iid};
        const GUID later[] = {Settings4::iid, Settings5::iid, Settings6::iid,
                              Settings7::iid, Settings8::iid, Settings9::iid};
        for (const GUID& g : early)
            if (IsEqualIID(iid, g)) return true;
        // Placed between the two loops, so the first three versions are still answered while the
        // later ones look missing, as with an older runtime.
        if (behaves("no-later-settings")) return false;
        for (const GUID& g : later)
            if (IsEqualIID(iid, g)) return true;
        return false;
    }

// Makes a getter and a setter from one name. The name as text is the key in values_, the word in
// the log and the word after "refuse:", so the three cannot drift apart. Reading a setting that
// was not written yet creates it as 0, which is FALSE.
#define TEST_SETTING(NAME)                                       \
    HRESULT STDMETHODCALLTYPE get_##NAME(BOOL* value) override { \
        *value = values_[#NAME];                                 \
        return S_OK;                                             \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##NAME(BOOL value) override { return put(#NAME, value); }
    TEST_SETTING(IsScriptEnabled)
    TEST_SETTING(IsWebMessageEnabled)
    TEST_SETTING(AreDefaultScriptDialogsEnabled)
    TEST_SETTING(IsStatusBarEnabled)
    TEST_SETTING(AreDevToolsEnabled)
    TEST_SETTING(AreDefaultContextMenusEnabled)
    TEST_SETTING(AreHostObjectsAllowed)
    TEST_SETTING(IsZoomControlEnabled)
    TEST_SETTING(IsBuiltInErrorPageEnabled)
    TEST_SETTING(AreBrowserAcceleratorKeysEnabled)
    TEST_SETTING(IsPasswordAutosaveEnabled)
    TEST_SETTING(IsGeneralAutofillEnabled)
    TEST_SETTING(IsPinchZoomEnabled)
    TEST_SETTING(IsSwipeNavigationEnabled)
    TEST_SETTING(IsReputationCheckingRequired)
    TEST_SETTING(IsNonClientRegionSupportEnabled)
#undef TEST_SETTING
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        *value = co_text(L"TestRuntime/1");
        return S_OK;
    }
    // Only logged and not stored: the getter goes on answering its fixed text.
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        record("setting UserAgent=" + utf8(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(int* value) override {
        *value = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(int value) override {
        record("setting HiddenPdfToolbarItems=" + std::to_string(value));
        return S_OK;
    }

private:
    // Logs before it looks for a refusal, so a refused attempt is visible too. The refused value
    // is not stored, and the getter keeps giving the former one.
    HRESULT put(const char* name, BOOL value) {
        record(std::string("setting ") + name + "=" + (value ? "1" : "0"));
        if (behaves(std::string("refuse:") + name)) return E_ACCESSDENIED;
        values_[name] = value;
        return S_OK;
    }
    std::map<std::string, BOOL> values_;
};

class TestDeferral final : public Object<Deferral> {
public:
    HRESULT STDMETHODCALLTYPE Complete() override {
        done = true;
        return S_OK;
    }
    // Set by Complete and polled by the request command, which pumps messages until it turns true.
    bool done = false;
};

// Filled by the environment's CreateWebResourceResponse and read back field by field when the
// request command logs the answer.
class TestResponse final : public Object<WebResourceResponse> {
public:
    int status = 0;
    std::string reason;
    std::string headers;
    std::string body;
};

class TestIterator final : public Object<HeadersIterator> {
public:
    // Takes the headers as a list of its own, so a later change to the request's headers does not
    // disturb a walk in progress.
    explicit TestIterator(std::vector<std::pair<std::wstring, std::wstring>> all)
        : all_(std::move(all)) {}
    // Reads without moving on; only MoveNext advances. Past the last header it fails and leaves
    // both outputs as they were.
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (at_ >= all_.size()) return E_INVALIDARG;
        *name = co_text(all_[at_].first);
        *value = co_text(all_[at_].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = at_ < all_.size();
        return S_OK;
    }
    // Stops at the end instead of running past it. With two headers the first call moves to the
    // second and says TRUE, the next says FALSE, and further calls change nothing.
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        if (at_ < all_.size()) ++at_;
        *has_next = at_ < all_.size();
        return S_OK;
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> all_;
    std::size_t at_ = 0;
};

class TestHeaders final : public Object<RequestHeaders> {
public:
    // A plain list, so order and repeated names are kept as the test wrote them. The iterator is
    // the one way to read it through the interface.
    std::vector<std::pair<std::wstring, std::wstring>> all;
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, HeadersIterator**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIterator(HeadersIterator** iterator) override {
        *iterator = new TestIterator(all);
        return S_OK;
    }
};

class TestRequest final : public Object<WebResourceRequest> {
public:
    std::wstring uri;
    // Made together with the request, so headers can be added before any handler sees it. adopt
    // takes over the reference that a new object starts with.
    ComPtr<TestHeaders> headers = ComPtr<TestHeaders>::adopt(new TestHeaders);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        *value = co_text(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override {
        *value = co_text(L"POST");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // Each call makes a new stream over the same two bytes, so a reader begins at the start even
    // if another has read before.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = SHCreateMemStream(reinterpret_cast<const BYTE*>("{}"), 2);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(RequestHeaders** value) override {
        // The caller releases what it gets, so a reference is added for it; without this the
        // request's own one would be used up.
        headers->AddRef();
        *value = headers.get();
        return S_OK;
    }
};

// Carries one request to the handlers and their answer back. response stays null until a handler
// sets it, and deferral stays null unless a handler asks for one, which is how the request command
// knows whether to wait.
class TestResourceArgs final : public Object<WebResourceRequestedArgs> {
public:
    ComPtr<TestRequest> request = ComPtr<TestRequest>::adopt(new TestRequest);
    ComPtr<WebResourceResponse> response;
    ComPtr<TestDeferral> deferral;
    HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** value) override {
        request->AddRef();
        *value = request.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(WebResourceResponse** value) override {
        *value = ComPtr<WebResourceResponse>(response).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* value) override {
        // borrow adds a reference, so the response outlives the handler's own pointer to it.
        response = ComPtr<WebResourceResponse>::borrow(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(Deferral** value) override {
        deferral = ComPtr<TestDeferral>::adopt(new TestDeferral);
        // Two references exist now: the one the arguments keep, so the flag can be polled after
        // the handler has let go, and this one for the handler.
        deferral->AddRef();
        *value = deferral.get();
        return S_OK;
    }
};

class TestNavigationArgs final : public Object<NavigationStartingArgs> {
public:
    std::wstring uri;
    BOOL redirected = FALSE;
    // The answer of all handlers together. It starts as FALSE, any of them may overwrite it, and
    // it is read once the last has returned, so the last write counts.
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        *value = co_text(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = !redirected;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        *value = redirected;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(RequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        *value = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
};

class TestNewWindowArgs final : public Object<NewWindowRequestedArgs> {
public:
    std::wstring uri;
    BOOL handled = FALSE;
    // Stays null unless a handler offers a view of its own for the new window; the command then
    // does not count the request as merely handled.
    ComPtr<WebView> made;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        *value = co_text(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(WebView* view) override {
        made = ComPtr<WebView>::borrow(view);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(WebView** view) override {
        *view = ComPtr<WebView>(made).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
};

class TestMessageArgs final : public Object<WebMessageReceivedArgs> {
public:
    std::wstring source;
    std::wstring text;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        *value = co_text(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        *value = co_text(L"\"" + text + L"\"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        // As in WebView2, a message that is not a string gives an error here and no text, so the
        // program has to check the result before it uses the value.
        if (not_text) {
            *value = nullptr;
            return E_INVALIDARG;
        }
        *value = co_text(text);
        return S_OK;
    }
    bool not_text = false;
};

// A file dragged by the user: an HDROP of one wide path.
class TestFileData final : public Object<IDataObject> {
public:
    explicit TestFileData(std::wstring path) : path_(std::move(path)) {}
    bool answers(REFIID iid) override { return IsEqualIID(iid, IID_IDataObject); }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        // An HDROP is a list in which each path ends with a zero and one more zero ends the list,
        // so a single path needs both.
        const std::wstring list = path_ + L'\0' + L'\0';
        // Header plus text in bytes. A path of 8 characters gives a list of 10, so 20 bytes of
        // header and 20 of text make 40.
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        // GHND gives movable memory filled with zeros, so the header's fields that are not set
        // below stay 0.
        HGLOBAL memory = GlobalAlloc(GHND, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // The offset from the start of the block to the list. It has to agree with the copy below,
        // which writes right after the header.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no object named here, the receiver's ReleaseStgMedium frees the memory itself, so
        // ownership leaves with the medium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // The same test as in GetData, so a target that asks first is not promised a format it
        // then cannot get.
        return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::wstring path_;
};

// A drag that drops as soon as it starts: no mouse button is held.
class TestDropSource final : public Object<IDropSource> {
public:
    bool answers(REFIID iid) override { return IsEqualIID(iid, IID_IDropSource); }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        // OLE asks this repeatedly during a drag. Answering with a drop at once lets the drag end
        // without real mouse input; Escape still cancels it.
        return escape ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// The page's own handling of dropped files, there while the runtime is
// allowed to take external drops.
class PageDropTarget final : public Object<IDropTarget> {
public:
    bool answers(REFIID iid) override { return IsEqualIID(iid, IID_IDropTarget); }
    // Reports a move, value 2, where a copy would be 1. The number returned by the drag command
    // thus tells whether the page or a target that copies took the file.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        record("page drag-enter");
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        record("page drop");
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
};

class TestEnvironment;

// Handlers by token, in the order they were added.
template <class Handler>
struct Subscribers {
    // Tokens only rise and the map is sorted by them, so walking it gives the order of
    // subscription. A token is not given out twice, even after its handler is removed.
    std::map<std::int64_t, ComPtr<Handler>> all;
    std::int64_t next = 1;
    HRESULT add(const char* what, Handler* handler, EventToken* token) {
        // Checked before a token is spent or a line logged, so a refused subscription leaves no
        // trace.
        if (handler == nullptr || token == nullptr) return E_POINTER;
        token->value = next++;
        // Holds a reference to the handler until it is removed or the view drops its handlers.
        all.emplace(token->value, ComPtr<Handler>::borrow(handler));
        record(std::string("subscribe ") + what);
        return S_OK;
    }
    HRESULT remove(const char* what, EventToken token) {
        record(std::string("unsubscribe ") + what);
        // A token that is unknown or already removed erases nothing and gives E_INVALIDARG. The
        // attempt is logged in both cases.
        return all.erase(token.value) == 1 ? S_OK : E_INVALIDARG;
    }
};

// For events that this runtime does not raise. The subscription is logged although it fails, and
// the token is left untouched.
#define TEST_UNUSED_EVENT(NAME)                                             \
    HRESULT STDMETHODCALLTYPE add_##NAME(IUnknown*, EventToken*) override { \
        record("subscribe " #NAME);                                         \
        return E_NOTIMPL;                                                   \
    }                                                                       \
    HRESULT STDMETHODCALLTYPE remove_##NAME(EventToken) override {          \
        return E_NOTIMPL;                                                   \
    }

// Joins two sides: the program subscribes and navigates through the interface, while a test sends
// commands that the window procedure passes to command(). Both meet in navigate(), the lists of
// handlers and the current address.
class TestWebView final : public Object<WebView> {
public:
    explicit TestWebView(HWND window, ComPtr<TestSettings> settings)
        : window_(window), settings_(std::move(settings)) {}

    // Called when the controller closes. It gives back the program's handlers even if the program
    // still holds the view, which also breaks the circle when a handler in turn holds the view.
    // Loops already running work on copies of the lists and are not cut short.
    void drop_handlers() {
        navigation_.all.clear();
        frames_.all.clear();
        new_window_.all.clear();
        resources_.all.clear();
        messages_.all.clear();
    }

    LRESULT command(ULONG_PTR code, const std::wstring& text);

    HRESULT STDMETHODCALLTYPE get_Settings(Settings** value) override {
        settings_->AddRef();
        *value = settings_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        *value = co_text(address_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        record("Navigate " + utf8(uri));
        // Runs the handlers before it returns. The result is S_OK even if one of them cancels; the
        // cancellation shows only in the log and in the unchanged address.
        navigate(uri, FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(NavigationStartingHandler* h,
                                                     EventToken* t) override {
        return navigation_.add("NavigationStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken t) override {
        return navigation_.remove("NavigationStarting", t);
    }
    TEST_UNUSED_EVENT(ContentLoading)
    TEST_UNUSED_EVENT(SourceChanged)
    TEST_UNUSED_EVENT(HistoryChanged)
    TEST_UNUSED_EVENT(NavigationCompleted)
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(NavigationStartingHandler* h,
                                                          EventToken* t) override {
        return frames_.add("FrameNavigationStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken t) override {
        return frames_.remove("FrameNavigationStarting", t);
    }
    TEST_UNUSED_EVENT(FrameNavigationCompleted)
    TEST_UNUSED_EVENT(ScriptDialogOpening)
    TEST_UNUSED_EVENT(PermissionRequested)
    TEST_UNUSED_EVENT(ProcessFailed)
    HRESULT STDMETHODCALLTYPE
    AddScriptToExecuteOnDocumentCreated(LPCWSTR script, ScriptAddedHandler* handler) override {
        const std::string text = utf8(script);
        // Counts from 1 and names both the file and the id, so the first script becomes
        // ".script-1" on disk and "script-1" for the program.
        ++scripts_;
        // The length and the cut are in UTF-8 bytes: a script of 200 bytes logs "AddScript 200"
        // and its first 60.
        record("AddScript " + std::to_string(text.size()) + " " + text.substr(0, 60));
        // The whole script beside the log, for the tests that read it.
        const std::string path =
            setting_of("TAVRINO_TEST_RUNTIME_LOG") + ".script-" + std::to_string(scripts_);
        // CREATE_ALWAYS replaces a file of the same name from an earlier run, so no old text is
        // left behind a shorter new script.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
        }
        // Keeps the handler alive until the posted task has run, as the program may release its
        // own reference on return. It may be null, which the task checks.
        auto held = ComPtr<ScriptAddedHandler>::borrow(handler);
        const std::wstring id = L"script-" + std::to_wstring(scripts_);
        post([held, id] {
            if (held) held->Invoke(S_OK, id.c_str());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        return E_NOTIMPL;
    }
    // Only logs the text; no script is run.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown*) override {
        record("ExecuteScript " + utf8(script));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceivedHandler* h,
                                                     EventToken* t) override {
        return messages_.add("WebMessageReceived", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken t) override {
        return messages_.remove("WebMessageReceived", t);
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedHandler* h,
                                                     EventToken* t) override {
        return new_window_.add("NewWindowRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken t) override {
        return new_window_.remove("NewWindowRequested", t);
    }
    TEST_UNUSED_EVENT(DocumentTitleChanged)
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    TEST_UNUSED_EVENT(ContainsFullScreenElementChanged)
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(WebResourceRequestedHandler* h,
                                                       EventToken* t) override {
        return resources_.add("WebResourceRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken t) override {
        return resources_.remove("WebResourceRequested", t);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            ResourceContext context) override {
        record("filter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
        // The list only grows, and matches_filter goes through it for each request. The context is
        // logged but plays no part in the matching.
        filters_.push_back(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, ResourceContext) override {
        return E_NOTIMPL;
    }

private:
    // Used for the program's own Navigate, for a followed link and for a redirect. The handlers
    // are asked in order of subscription and have all returned before the cancel flag is read.
    // When cancelled, both the address and the window's text stay as they were.
    bool navigate(const std::wstring& uri, BOOL redirected) {
        auto args = ComPtr<TestNavigationArgs>::adopt(new TestNavigationArgs);
        args->uri = uri;
        args->redirected = redirected;
        auto handlers = navigation_.all;  // a handler may unsubscribe
        for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
        record("navigation " + utf8(uri) + (args->cancel ? " cancelled" : " proceeds"));
        if (args->cancel) return false;
        address_ = uri;
        // Sends WM_SETTEXT to the view's window, whose procedure repaints it, so the page drawn
        // and the text a test can read change together.
        SetWindowTextW(window_, address_.c_str());
        return true;
    }

    // Only a star at the very end is a wildcard; anything else has to match exactly. The filter
    // "app:*" takes "app:" and "app:call" but not "apps:call". One matching filter is enough, and
    // with no filters nothing matches.
    bool matches_filter(const std::wstring& uri) const {
        for (const std::wstring& filter : filters_) {
            if (!filter.empty() && filter.back() == L'*'
                    ? uri.starts_with(filter.substr(0, filter.size() - 1))
                    : uri == filter) {
                return true;
            }
        }
        return false;
    }

    // Owned by the controller, which creates and destroys it; the view only uses it.
    HWND window_;
    ComPtr<TestSettings> settings_;
    std::wstring address_;
    std::vector<std::wstring> filters_;
    int scripts_ = 0;
    Subscribers<NavigationStartingHandler> navigation_;
    Subscribers<NavigationStartingHandler> frames_;
    Subscribers<NewWindowRequestedHandler> new_window_;
    Subscribers<WebResourceRequestedHandler> resources_;
    Subscribers<WebMessageReceivedHandler> messages_;
};

// Runs on the window's thread, inside the WM_COPYDATA that a test sends, so the sender waits until
// the handlers are done. The result starts at 0, which is also the answer to an unknown code.
LRESULT TestWebView::command(ULONG_PTR code, const std::wstring& text) {
    AddRef();  // alive through the handlers
    LRESULT answer = 0;
    switch (code) {
        case 1:
        case 6:
            // Both codes take the same path; code 6 merely marks the navigation as redirected.
            answer = navigate(text, code == 6) ? 1 : 2;
            break;
        case 2: {
            auto args = ComPtr<TestNewWindowArgs>::adopt(new TestNewWindowArgs);
            args->uri = text;
            auto handlers = new_window_.all;
            for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
            record(std::string("new-window ") + utf8(text) +
                   " handled=" + (args->handled ? "1" : "0") + " made=" + (args->made ? "1" : "0"));
            // 1 needs both parts: the program said it handled the request and it supplied no view.
            // Any other combination gives 2.
            answer = args->handled && !args->made ? 1 : 2;
            break;
        }
        case 3: {
            auto args = ComPtr<TestNavigationArgs>::adopt(new TestNavigationArgs);
            args->uri = text;
            auto handlers = frames_.all;
            for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
            record("frame-navigation " + utf8(text) + " asked=" + std::to_string(handlers.size()));
            // Tells only whether a handler was there to be asked. What it did with the cancel flag
            // does not enter the answer.
            answer = handlers.empty() ? 1 : 2;
            break;
        }
        case 4: {
            auto args = ComPtr<TestMessageArgs>::adopt(new TestMessageArgs);
            args->text = text;
            args->source = address_;
            auto handlers = messages_.all;
            for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
            answer = 1;
            break;
        }
        case 8: {
            // A message that is not a text (a JSON object).
            auto args = ComPtr<TestMessageArgs>::adopt(new TestMessageArgs);
            args->text = text;
            // The one difference from command 4: asking for the message as a string now fails.
            args->not_text = true;
            args->source = address_;
            auto handlers = messages_.all;
            for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
            answer = 1;
            break;
        }
        case 5: {
            auto args = ComPtr<TestResourceArgs>::adopt(new TestResourceArgs);
            std::wstring rest = text;
            std::size_t bar = rest.find(L'|');
            // Up to the first bar, or the whole text when there is none. "app:x|A: 1|B: 2" gives
            // the URI "app:x" and then, in the loop, the headers A = 1 and B = 2.
            args->request->uri = rest.substr(0, bar);
            while (bar != std::wstring::npos) {
                rest = rest.substr(bar + 1);
                bar = rest.find(L'|');
                const std::wstring header = rest.substr(0, bar);
                // The first ": " separates name from value, so a value may contain another one. A
                // piece without it is left out.
                const std::size_t colon = header.find(L": ");
                if (colon != std::wstring::npos)
                    args->request->headers->all.emplace_back(header.substr(0, colon),
                                                             header.substr(colon + 2));
            }
            // As in WebView2, handlers hear only of requests that a filter covers. The others are
            // logged as unfiltered and answer 0.
            if (!matches_filter(args->request->uri)) {
                record("request " + utf8(args->request->uri) + " unfiltered");
                break;
            }
            auto handlers = resources_.all;
            for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
            // A deferred answer comes through the program's own loop.
            const ULONGLONG end = GetTickCount64() + 3000;
            MSG message;
            // Entered only if a handler took a deferral and has not completed it yet. The limit of
            // 3000 ms keeps a program that does not complete it from blocking the test for good.
            while (args->deferral && !args->deferral->done && GetTickCount64() < end) {
                // Peeks instead of waiting for a message, because GetMessage could block beyond
                // the time limit. Taking messages for any window of the thread lets the program's
                // own posted work run here.
                if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                } else {
                    Sleep(5);
                }
            }
            // The cast relies on the response having been made by this runtime's
            // CreateWebResourceResponse; an object of another class would be misread.
            auto* response = static_cast<TestResponse*>(args->response.get());
            // Covers both a handler that set no response and a deferral that ran out of time; the
            // answer stays 0.
            if (response == nullptr) {
                record("response none");
                break;
            }
            record("response " + std::to_string(response->status) + " " + response->reason +
                   " headers=" + response->headers + " body=" + response->body);
            answer = response->status;
            break;
        }
        case 7: {
            // The user drags the file onto the middle of the view.
            RECT area{};
            GetWindowRect(window_, &area);
            // OLE looks for the drop target under the cursor, so the cursor has to be over the
            // view before the drag starts. Edges at 100 and 500 give 300.
            SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
            auto data = ComPtr<TestFileData>::adopt(new TestFileData(text));
            auto source = ComPtr<TestDropSource>::adopt(new TestDropSource);
            DWORD effect = DROPEFFECT_NONE;
            // Returns only when the drag is over, running its own message loop meanwhile. Copy and
            // move are both allowed, so that either kind of target can accept. The thread must
            // have OLE initialised.
            const HRESULT result =
                DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
            // The longest line is 14 + 8 + 8 + 10 = 40 characters, with eight hex digits for the
            // result and at most ten digits for the effect.
            char line[64];
            std::snprintf(line, sizeof line, "drag result=0x%08lX effect=%lu",
                          static_cast<unsigned long>(result), static_cast<unsigned long>(effect));
            record(line);
            answer = static_cast<LRESULT>(effect);
            break;
        }
        default:
            break;
    }
    // Pairs with the AddRef at the top, so each case has to leave by break and not by return. It
    // may delete the view, after which only the local answer is used.
    Release();
    return answer;
}

LRESULT CALLBACK view_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The controller stores the pointer after the window exists and clears it before destroying
    // it. Messages during creation and destruction thus see null, and a command then falls through
    // to the default procedure.
    auto* view = reinterpret_cast<TestWebView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && view != nullptr) {
        const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(l);
        std::string_view text(static_cast<const char*>(data.lpData),
                              data.lpData == nullptr ? 0 : data.cbData);
        // A sender may count the terminating zero in the size: "abc" sent as 4 bytes is cut back
        // to 3. The same cut drops anything after an inner zero.
        if (const auto end = text.find('\0'); end != std::string_view::npos)
            text = text.substr(0, end);
        // wide makes a copy, as the sender's data is valid only while this message is handled. The
        // returned number is what the sender's SendMessage gives back.
        return view->command(data.dwData, wide(text));
    }
    if (message == WM_PAINT) {
        // The page: its address.
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it and the matching EndPaint, Windows
        // would go on sending WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT area{};
        GetClientRect(window, &area);
        FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        // Room for 2047 characters and the terminator; a longer address is only drawn short, not
        // changed.
        wchar_t text[2048] = {};
        GetWindowTextW(window, text, 2048);
        InflateRect(&area, -16, -16);
        // DT_NOPREFIX keeps an ampersand in the address as it is, where it would otherwise
        // underline the next letter.
        DrawTextW(dc, text, -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_SETTEXT) {
        // The default procedure stores the new text first; the repaint requested afterwards then
        // reads it back from the window.
        const LRESULT done = DefWindowProcW(window, message, w, l);
        InvalidateRect(window, nullptr, TRUE);
        return done;
    }
    return DefWindowProcW(window, message, w, l);
}

class TestController final : public Object<Controller4> {
public:
    // The order matters: the view needs the window's handle, the window then gets the view's
    // pointer, and the drop target is registered on a window that already exists.
    TestController(HWND parent, ComPtr<TestSettings> settings) {
        WNDCLASSW c{};
        c.lpfnWndProc = view_proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        c.lpszClassName = L"TavrinoTestWebView";
        // For a second controller this fails because the class is already there, and that class
        // then serves it too, so the result is not checked.
        RegisterClassW(&c);
        // Starts with no size; it becomes visible to the user only after put_Bounds gives it one.
        window_ = CreateWindowExW(0, c.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                  parent, nullptr, c.hInstance, nullptr);
        view_ = ComPtr<TestWebView>::adopt(new TestWebView(window_, std::move(settings)));
        // A bare pointer without a reference: view_ keeps the object alive, and close() has to
        // clear this before it lets go.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view_.get()));
        page_drop_ = ComPtr<PageDropTarget>::adopt(new PageDropTarget);
        // Registration can fail, for instance when OLE is not initialised on this thread. An empty
        // page_drop_ then tells the later code that there is nothing to revoke.
        if (FAILED(RegisterDragDrop(window_, page_drop_.get()))) page_drop_.reset();
    }
    // A controller released without Close still takes its window down. After an earlier Close the
    // second pass finds everything empty and does nothing.
    ~TestController() override { close(); }

    bool answers(REFIID iid) override {
        return IsEqualIID(iid, Controller::iid) || IsEqualIID(iid, Controller2::iid) ||
               IsEqualIID(iid, Controller3::iid) || IsEqualIID(iid, Controller4::iid);
    }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
        *value = IsWindowVisible(window_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        record(std::string("IsVisible=") + (value ? "1" : "0"));
        ShowWindow(window_, value ? SW_SHOW : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        *bounds = bounds_;
        return S_OK;
    }
    // The rectangle holds edges, while the log and MoveWindow want sizes: left 0, top 0, right
    // 1280, bottom 860 gives "Bounds 1280x860". It is also kept as it is for get_Bounds.
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        bounds_ = bounds;
        record("Bounds " + std::to_string(bounds.right - bounds.left) + "x" +
               std::to_string(bounds.bottom - bounds.top));
        MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    TEST_UNUSED_EVENT(ZoomFactorChanged)
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(FocusReason reason) override {
        record("MoveFocus " + std::to_string(static_cast<int>(reason)));
        SetFocus(window_);
        return S_OK;
    }
    TEST_UNUSED_EVENT(MoveFocusRequested)
    TEST_UNUSED_EVENT(GotFocus)
    TEST_UNUSED_EVENT(LostFocus)
    TEST_UNUSED_EVENT(AcceleratorKeyPressed)
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        *parent = GetParent(window_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        record("Close");
        close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** view) override {
        // Once the controller is closed there is no view to give out; before that, each call
        // returns the same one.
        if (!view_) return E_UNEXPECTED;
        view_->AddRef();
        *view = view_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override {
        return E_NOTIMPL;
    }
    TEST_UNUSED_EVENT(RasterizationScaleChanged)
    HRESULT STDMETHODCALLTYPE get_BoundsMode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
        *value = drop_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
        record(std::string("AllowExternalDrop=") + (value ? "1" : "0"));
        drop_ = value;
        // Takes the page's target off the window. Windows allows one drop target for each window,
        // so only now could another be registered on it. A TRUE just stores the flag.
        if (!value && page_drop_) {
            RevokeDragDrop(window_);
            page_drop_.reset();
        }
        return S_OK;
    }

private:
    // Shared by Close and the destructor, and harmless to repeat, because each step clears what it
    // has dealt with.
    void close() {
        if (page_drop_) {
            // Done while the window still exists, since revoking needs a valid handle, and it
            // makes OLE release its reference to the target.
            RevokeDragDrop(window_);
            page_drop_.reset();
        }
        // The window is a child, so destroying the parent destroys it too; by the time this runs
        // it may already be gone.
        if (window_ != nullptr && IsWindow(window_)) {
            // Cleared before DestroyWindow, which sends messages to the procedure, so none of them
            // can reach a view that is being taken down.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        window_ = nullptr;
        // The program's handlers go with the view; the view goes when the
        // program lets go of it.
        if (view_) view_->drop_handlers();
        view_.reset();
    }

    HWND window_ = nullptr;
    ComPtr<TestWebView> view_;
    RECT bounds_{};
    BOOL drop_ = TRUE;
    ComPtr<PageDropTarget> page_drop_;
};

class TestEnvironment final : public Object<Environment> {
public:
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* handler) override {
        record("CreateController");
        if (handler == nullptr) return E_POINTER;
        // The task runs after this call has returned, when the caller may have released its own
        // pointer.
        auto held = ComPtr<ControllerCompletedHandler>::borrow(handler);
        post(
            [held, parent] {
                // Looked up when the task runs, whereas the delay for slow-controller is decided
                // when the task is posted.
                if (behaves("fail-controller")) {
                    held->Invoke(E_ABORT, nullptr);
                    return;
                }
                auto controller = ComPtr<TestController>::adopt(
                    new TestController(parent, ComPtr<TestSettings>::adopt(new TestSettings)));
                record("controller ready");
                // The local pointer gives up its reference when the task ends. A handler that does
                // not add one of its own therefore loses the controller, and the child window with
                // it.
                held->Invoke(S_OK, controller.get());
            },
            behaves("slow-controller") ? 4000 : 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                        LPCWSTR reason, LPCWSTR headers,
                                                        WebResourceResponse** response) override {
        // The response is complete before it is handed out: the texts are copied, with null taken
        // as empty, and the stream is read to its end, so nothing of the caller's is needed
        // afterwards.
        auto made = ComPtr<TestResponse>::adopt(new TestResponse);
        made->status = status;
        made->reason = utf8(reason != nullptr ? reason : L"");
        made->headers = utf8(headers != nullptr ? headers : L"");
        if (content != nullptr) {
            char chunk[4096];
            ULONG got = 0;
            // Ends on an error or on a read of nothing. A body of 10000 bytes comes in as 4096,
            // 4096 and 1808, and the next read returns 0.
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
                made->body.append(chunk, got);
        }
        *response = made.detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        *version = co_text(L"120.0.2210.91");
        return S_OK;
    }
};

// Calls the given getter and keeps two cases apart in the log: "<failed>" when the getter returns
// an error and "<null>" when it succeeds without a text. The returned buffer belongs to the
// caller, so it is freed once copied.
std::string option_text(EnvironmentOptions* options,
                        HRESULT (STDMETHODCALLTYPE EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR raw = nullptr;
    if (FAILED((options->*get)(&raw))) return "<failed>";
    const std::string text = raw != nullptr ? utf8(raw) : "<null>";
    CoTaskMemFree(raw);
    return text;
}

// The common path of the exported entry points; route names the one that was used. The return
// value only says whether the request was taken. The environment itself, or the failure, goes to
// the handler later.
HRESULT create_environment(const char* route, PCWSTR user_data, IUnknown* options,
                           EnvironmentCompletedHandler* handler) {
    record(std::string("route ") + route);
    record("user_data " + (user_data != nullptr ? utf8(user_data) : std::string("<null>")));
    if (handler == nullptr) return E_POINTER;
    ComPtr<EnvironmentOptions> read;
    // The options arrive as a bare IUnknown, so the wanted interface has to be asked for. No
    // options and options of another kind are both logged as none.
    if (options != nullptr && SUCCEEDED(options->QueryInterface(
                                  EnvironmentOptions::iid, reinterpret_cast<void**>(read.put())))) {
        record("options arguments=" +
               option_text(read.get(), &EnvironmentOptions::get_AdditionalBrowserArguments));
        record("options language=" + option_text(read.get(), &EnvironmentOptions::get_Language));
        record("options version=" +
               option_text(read.get(), &EnvironmentOptions::get_TargetCompatibleBrowserVersion));
    } else {
        record("options none");
    }
    auto held = ComPtr<EnvironmentCompletedHandler>::borrow(handler);
    // Leaves before the posted task, so fail-environment and twice have no effect together with
    // this one.
    if (behaves("other-thread")) {
        // The answer comes from a thread of the runtime's own.
        auto* copy = new ComPtr<EnvironmentCompletedHandler>(held);
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](void* data) -> DWORD {
                // From here the thread owns the copied pointer, so the handler's reference is
                // given back on this thread when the function ends.
                std::unique_ptr<ComPtr<EnvironmentCompletedHandler>> owned(
                    static_cast<ComPtr<EnvironmentCompletedHandler>*>(data));
                auto environment = ComPtr<TestEnvironment>::adopt(new TestEnvironment);
                const HRESULT answer = (*owned)->Invoke(S_OK, environment.get());
                record("other-thread answer " + std::to_string(answer));
                return 0;
            },
            copy, 0, nullptr);
        if (thread == nullptr) {
            // The thread that would have freed the copy did not start, so it has to be freed here.
            delete copy;
            return E_FAIL;
        }
        // Gives up the handle only; the thread runs on by itself.
        CloseHandle(thread);
        return S_OK;
    }
    post([held] {
        if (behaves("fail-environment")) {
            held->Invoke(E_FAIL, nullptr);
            return;
        }
        auto environment = ComPtr<TestEnvironment>::adopt(new TestEnvironment);
        // The task's own reference to the environment ends with the task, so the program has to
        // add one if it wants to keep it.
        held->Invoke(S_OK, environment.get());
        if (behaves("twice")) {
            // A second answer, which the program must not take.
            auto other = ComPtr<TestEnvironment>::adopt(new TestEnvironment);
            // Comes straight after the first answer, in the same task, and pairs an error code
            // with an object that is not null.
            held->Invoke(E_FAIL, other.get());
        }
    });
    return S_OK;
}

}  // namespace

extern "C" {

#ifdef TAVRINO_TEST_LOADER
// Part of the loader build only. The folder is logged, but the version given back is the same
// whatever it names.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
    if (version == nullptr) return E_POINTER;
    record("loader version " + (folder != nullptr ? utf8(folder) : std::string("<null>")));
    *version = co_text(L"121.0.2277.83");
    return S_OK;
}

// Logs the folder, which create_environment does not take, and passes the rest on; the options
// pointer converts to IUnknown on the way.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR folder, PCWSTR user_data,
                                             EnvironmentOptions* options,
                                             EnvironmentCompletedHandler* handler) {
    record("loader folder " + (folder != nullptr ? utf8(folder) : std::string("<null>")));
    return create_environment("loader", user_data, options, handler);
}
#else
// The client build's way in. The flag and the kind are written to the log and change nothing else,
// so both builds behave alike from here on.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running, RuntimeKind kind,
                                                PCWSTR user_data, IUnknown* options,
                                                EnvironmentCompletedHandler* handler) {
    record(std::string("client check=") + (check_running ? "1" : "0") +
           " kind=" + std::to_string(static_cast<int>(kind)));
    return create_environment("client", user_data, options, handler);
}
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // The last line the library writes. It needs the log still open at unload, and a count above 0
    // means that the program kept references to that many objects.
    if (reason == DLL_PROCESS_DETACH) record("live_objects " + std::to_string(live_objects.load()));
    return TRUE;
}

}  // extern "C"
