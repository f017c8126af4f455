#pragma once
// An ordered map from a constant text to a value, kept as one sorted array.
// Keys are ordered byte by byte, so a key sorts before every longer key it is
// a prefix of. Keys refer to constant data of the program (static storage);
// the map never copies their characters.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrino::context {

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
    std::optional<V> insert(std::string_view key, V value) {
        // Entries usually come in key order: append without a search.
        if (entries_.empty() || entries_.back().key < key) {
            entries_.push_back(Entry{key, std::move(value)});
            return std::nullopt;
        }
        auto it = lower_bound(key);
        if (it != entries_.end() && it->key == key)
            return std::exchange(it->value, std::move(value));
        entries_.insert(it, Entry{key, std::move(value)});
        return std::nullopt;
    }

    [[nodiscard]] const V* find(std::string_view key) const {
        auto it = std::ranges::lower_bound(entries_, key, {}, &Entry::key);
        return it != entries_.end() && it->key == key ? &it->value : nullptr;
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

    friend bool operator==(const TextKeyMap&, const TextKeyMap&) = default;

  private:
    typename std::vector<Entry>::iterator lower_bound(std::string_view key) {
        return std::ranges::lower_bound(entries_, key, {}, &Entry::key);
    }

    std::vector<Entry> entries_;
};

}  // namespace tavrino::context
