// The COM objects the Windows build hands to the web-view runtime: the
// environment options answer what they were given in memory the caller
// frees, the handlers count references and go with the last one, and the
// registry's runtime folder is read strictly.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/windows/webview2/com_ptr.hpp"
#include "platform/windows/webview2/objects.hpp"
#include "platform/windows/webview2/runtime_loader.hpp"

namespace tavrino::platform::windows::webview2 {
namespace {

// Calls the COM objects directly and checks their result codes, strings and reference counts, then
// reads a table of runtime folders. take() copies a returned string and frees the original, so a
// getter's result may be passed to it once only. It turns null into "<null>", which keeps a
// missing string apart from an empty one. The first handler test captures a shared_ptr in its
// function, whose use count shows when that function is destroyed.
std::wstring take(LPWSTR text) {
    std::wstring copy = text != nullptr ? text : L"<null>";
    ::CoTaskMemFree(text);
    return copy;
}

TEST(EnvironmentOptionsTest, AnswersWhatItWasGiven) {
    auto options = ComPtr<EnvironmentOptions>::adopt(
        new EnvironmentOptionsObject(L"--a --b", L"fr-FR", L"120.0.2210.91"));
    LPWSTR text = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(take(text), L"--a --b");
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(take(text), L"fr-FR");
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
    EXPECT_EQ(take(text), L"120.0.2210.91");
    // Starts as TRUE, so the FALSE checked below must come from the getter.
    BOOL sign_on = TRUE;
    ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sign_on), S_OK);
    EXPECT_FALSE(sign_on);

    // Null is accepted as a value and read back as an empty string, not as null. A null place for
    // the result is an error instead.
    ASSERT_EQ(options->put_Language(nullptr), S_OK);
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(take(text), L"");
    EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
}

TEST(EnvironmentOptionsTest, AnswersItsOwnInterfacesOnly) {
    auto options =
        ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptionsObject(L"", L"", L"86.0.616.0"));
    EXPECT_TRUE(options.query<EnvironmentOptions>());
    EXPECT_FALSE(options.query<Settings>());
    void* unknown = nullptr;
    ASSERT_EQ(options->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(options.get()));
    // A successful QueryInterface adds a reference, which is given back here so that the object
    // can still go with options.
    static_cast<IUnknown*>(unknown)->Release();
    // Starts as a non-null pointer to show that a refused query clears the result and does not
    // just leave it alone.
    void* none = &unknown;
    EXPECT_EQ(options->QueryInterface(Environment::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST(HandlerTest, CountsReferencesAndGoesWithTheLast) {
    auto captured = std::make_shared<int>(0);
    auto handler = make_handler<ScriptAddedHandler>([captured](HRESULT result, LPCWSTR) {
        ++*captured;
        return result;
    });
    // One owner is the test's variable, the other the function kept inside the handler.
    EXPECT_EQ(captured.use_count(), 2);
    // A reference taken by hand, next to the one handler holds; the Release further down gives it
    // back.
    EXPECT_EQ(handler->AddRef(), 2u);
    {
        ComPtr<ScriptAddedHandler> copy = handler;        // 3
        auto queried = copy.query<ScriptAddedHandler>();  // 4
        EXPECT_EQ(queried.get(), handler.get());
        // The function returns the code it receives, so E_FAIL coming back shows that Invoke
        // passes the result on in both directions.
        EXPECT_EQ(queried->Invoke(E_FAIL, L"id"), E_FAIL);
    }
    EXPECT_EQ(*captured, 1);
    // The block's two pointers have dropped their references, 4 to 2, and this Release leaves the
    // one of handler. The function is therefore still alive and the use count still 2.
    EXPECT_EQ(handler->Release(), 1u);
    EXPECT_EQ(captured.use_count(), 2);
    handler.reset();
    EXPECT_EQ(captured.use_count(), 1);  // the handler and its function are gone
}

TEST(HandlerTest, PassesTheRuntimeObjectThrough) {
    Environment* seen = nullptr;
    HRESULT status = S_OK;
    auto handler = make_handler<EnvironmentCompletedHandler>([&](HRESULT r, Environment* e) {
        status = r;
        seen = e;
        return S_OK;
    });
    // An address with no object behind it: it is only compared, so a handler that called or
    // counted references on it would fail here.
    auto* fake = reinterpret_cast<Environment*>(0x1000);
    EXPECT_EQ(handler->Invoke(E_ACCESSDENIED, fake), S_OK);
    EXPECT_EQ(status, E_ACCESSDENIED);
    EXPECT_EQ(seen, fake);
}

TEST(RuntimeFolderTest, ReadsOnlyAnInstalledRuntimesFolder) {
    struct Case {
        const wchar_t* value;
        const wchar_t* version;  // null: no runtime
    };
    const Case cases[] = {
        {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91",
         L"120.0.2210.91"},
        {L"C:\\r\\86.0.616.0", L"86.0.616.0"},
        {L"C:\\r\\86.0.615.99", nullptr},  // older than the oldest usable
        {L"C:\\r\\85.9.9999.0", nullptr},
        {L"", nullptr},
        {L"120.0.2210.91", nullptr},  // no folder
        {L"C:\\r\\", nullptr},
        {L"C:\\r\\120.0.2210", nullptr},
        {L"C:\\r\\120.0.2210.91.1", nullptr},
        {L"C:\\r\\120.0..91", nullptr},
        {L"C:\\r\\120.0.2210.91 beta", nullptr},
        {L"C:\\r\\120.0.2210.999999", nullptr},
        {L"C:\\r\\-1.0.0.0", nullptr},
    };
    for (const Case& c : cases) {
        const auto folder = read_runtime_folder(c.value);
        if (c.version == nullptr) {
            // Narrows the text character by character for the message, which works because the
            // table's values are plain ASCII.
            EXPECT_FALSE(folder) << std::string(c.value, c.value + std::wcslen(c.value));
            continue;
        }
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->version, c.version);
        EXPECT_EQ(folder->client_library,
                  std::wstring(c.value) + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    }
    // Longer than a path may be.
    EXPECT_FALSE(read_runtime_folder(L"C:\\" + std::wstring(MAX_PATH, L'a') + L"\\120.0.0.0"));
}

}  // namespace
}  // namespace tavrino::platform::windows::webview2
