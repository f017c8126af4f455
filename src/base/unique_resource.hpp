#pragma once
// One owner type for every OS object: the release function is a template
// argument, so each kind of handle is an alias and no path needs cleanup code.

#include <utility>

namespace tavrino {

template <class T, auto Release, auto Invalid = T{}>
class UniqueResource {
public:
    UniqueResource() noexcept = default;
    explicit UniqueResource(T value) noexcept : value_(value) {}
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    [[nodiscard]] T get() const noexcept { return value_; }
    [[nodiscard]] explicit operator bool() const noexcept {
        return value_ != static_cast<T>(Invalid);
    }

    T release() noexcept { return std::exchange(value_, static_cast<T>(Invalid)); }
    void reset(T value = static_cast<T>(Invalid)) noexcept {
        T old = std::exchange(value_, value);
        if (old != static_cast<T>(Invalid)) Release(old);
    }

private:
    T value_ = static_cast<T>(Invalid);
};

}  // namespace tavrino
