#pragma once
// The COM objects this program hands to the runtime: the environment
// options and one handler per event or completion. Each counts its own
// references and deletes itself at the last Release, whichever thread that
// comes from.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/webview2/com_ptr.hpp"
#include "platform/windows/webview2/interfaces.hpp"

// COM objects go with their last Release, never a delete through an
// interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tavrino::platform::windows::webview2 {

// IUnknown for an object whose only interface is `Interface` (and the
// interfaces it derives from, which answer the same pointer).
template <class Interface>
class RefCounted : public Interface {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> references_{1};
};

// A handler whose Invoke runs `function`; the function, with what it
// captures, goes with the handler's last reference.
template <class Interface, class Method = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, class Class, class... Args>
class Handler<Interface, HRESULT (Class::*)(Args...)> final : public RefCounted<Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;
    explicit Handler(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        return function_ ? function_(args...) : S_OK;
    }

private:
    Function function_;
};

// A new handler with one reference, owned by the result.
template <class Interface, class Function>
ComPtr<Interface> make_handler(Function function) {
    using Made = Handler<Interface>;
    return ComPtr<Interface>::adopt(new Made(typename Made::Function(std::move(function))));
}

// The options the environment is created with. No runtime folder, no
// single sign-on; the rest as given.
class EnvironmentOptionsObject final : public RefCounted<EnvironmentOptions> {
public:
    EnvironmentOptionsObject(std::wstring arguments, std::wstring language,
                             std::wstring target_version)
        : arguments_(std::move(arguments)),
          language_(std::move(language)),
          target_version_(std::move(target_version)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return copy_in(value, arguments_);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy_out(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        return copy_in(value, language_);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return copy_in(value, target_version_);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        single_sign_on_ = value;
        return S_OK;
    }

private:
    // The text in memory of CoTaskMemAlloc, which the caller frees.
    static HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
        if (value == nullptr) return E_POINTER;
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
        *value = copy;
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
        return S_OK;
    }
    static HRESULT copy_in(LPCWSTR value, std::wstring& text) {
        text = value != nullptr ? value : L"";
        return S_OK;
    }

    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace tavrino::platform::windows::webview2

#pragma GCC diagnostic pop
