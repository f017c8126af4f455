#pragma once
// An optional value kept on the heap: one pointer wide, so a record with
// several rarely present lists stays small. Copies are deep, so it behaves
// as a value.

#include <memory>
#include <optional>
#include <utility>

namespace tavrino::context {

template <class T>
class BoxedOptional {
public:
    BoxedOptional() noexcept = default;
    BoxedOptional(std::nullopt_t) noexcept {}
    BoxedOptional(T value) : box_(std::make_unique<T>(std::move(value))) {}
    BoxedOptional(const BoxedOptional& other)
        : box_(other.box_ ? std::make_unique<T>(*other.box_) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        if (this != &other) *this = BoxedOptional(other);
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    ~BoxedOptional() = default;

    [[nodiscard]] bool has_value() const noexcept { return box_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] const T& operator*() const noexcept { return *box_; }
    [[nodiscard]] const T* operator->() const noexcept { return box_.get(); }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }

private:
    std::unique_ptr<T> box_;
};

}  // namespace tavrino::context
