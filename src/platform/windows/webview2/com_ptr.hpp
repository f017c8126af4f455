#pragma once
// One owned reference to a COM object: released on every path, added to on
// every copy.

#include <windows.h>

#include <unknwn.h>

#include <utility>

namespace tavrino::platform::windows::webview2 {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(const ComPtr& other) noexcept : object_(other.object_) {
        if (object_ != nullptr) object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over a reference the caller holds (a freshly made object, or an
    // out-parameter the callee filled).
    static ComPtr adopt(T* object) noexcept {
        ComPtr owned;
        owned.object_ = object;
        return owned;
    }
    // Adds a reference of its own to a borrowed object.
    static ComPtr borrow(T* object) noexcept {
        if (object != nullptr) object->AddRef();
        return adopt(object);
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // The slot an out-parameter fills, emptied first.
    T** put() noexcept {
        reset();
        return &object_;
    }
    void reset() noexcept {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // Hands the reference to the caller (an out-parameter of ours).
    T* detach() noexcept { return std::exchange(object_, nullptr); }

    // The object's interface U, or nothing when it has none.
    template <class U>
    ComPtr<U> query() const noexcept {
        ComPtr<U> other;
        if (object_ != nullptr &&
            FAILED(object_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put())))) {
            other.reset();
        }
        return other;
    }

private:
    T* object_ = nullptr;
};

}  // namespace tavrino::platform::windows::webview2
