#pragma once
// An ordered map from a constant text to a value, kept as one sorted array.
// Keys are ordered byte by byte, so a key sorts before every longer key it is
// a prefix of. Keys refer to constant data of the program (static storage);
// the map never copies their characters.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrino::context {

// Byte order, a prefix first. Written out because the keys are short and share
// long prefixes ("allow-set-"): eight bytes at a time, as big-endian words,
// costs less than a call to the library's memcmp.
constexpr bool key_less(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    if !consteval {
        for (; i + 8 <= common; i += 8) {
            std::uint64_t x = 0, y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little) {
                    x = std::byteswap(x);
                    y = std::byteswap(y);
                }
                return x < y;
            }
        }
    }
    for (; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

template <class V>
class TextKeyMap {
public:
    struct Entry {
        std::string_view key;
        V value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using const_iterator = typename std::vector<Entry>::const_iterator;

    void reserve(std::size_t count) { entries_.reserve(count); }

    // Puts `value` under `key` and gives back what the key held before.
    std::optional<V> insert(std::string_view key, V&& value) {
        // Entries usually come in key order: append without a search.
        if (entries_.empty() || key_less(entries_.back().key, key)) {
            entries_.emplace_back(key, std::move(value));
            return std::nullopt;
        }
        auto it = lower_bound(key);
        if (it != entries_.end() && it->key == key)
            return std::exchange(it->value, std::move(value));
        entries_.emplace(it, key, std::move(value));
        return std::nullopt;
    }
    std::optional<V> insert(std::string_view key, const V& value) { return insert(key, V(value)); }

    // The same, with the value made by `make()` directly in its place.
    template <class Make>
    std::optional<V> insert_made(std::string_view key, Make&& make) {
        if (entries_.empty() || key_less(entries_.back().key, key)) {
            entries_.emplace_back(key, Made<Make>{make});
            return std::nullopt;
        }
        return insert(key, make());
    }

    [[nodiscard]] const V* find(std::string_view key) const {
        auto it = std::ranges::lower_bound(entries_, key, key_less, &Entry::key);
        return it != entries_.end() && it->key == key ? &it->value : nullptr;
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

    friend bool operator==(const TextKeyMap&, const TextKeyMap&) = default;

private:
    template <class Make>
    struct Made {
        Make& make;
        operator V() const { return make(); }
    };

    typename std::vector<Entry>::iterator lower_bound(std::string_view key) {
        return std::ranges::lower_bound(entries_, key, key_less, &Entry::key);
    }

    std::vector<Entry> entries_;
};

}  // namespace tavrino::context
