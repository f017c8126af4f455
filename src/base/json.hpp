#pragma once
// JSON values, a strict reader and a writer.
//
// Numbers keep integers exactly: an integer is held as int64 when it fits,
// otherwise as uint64 (values above INT64_MAX); everything else is a double.
// Objects keep their members in the order they were read or inserted; text
// read from outside may repeat a name, and then `find` gives the last one.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace tavrino::json {

class Value;
struct Member;
using Array = std::vector<Value>;

class Object {
public:
    using const_iterator = std::vector<Member>::const_iterator;

    Object();
    Object(const Object&);
    Object(Object&&) noexcept;
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    ~Object();

    // Puts `value` under `key` and gives back the value the key held before;
    // a new key goes after the existing members.
    std::optional<Value> insert(std::string key, Value value);
    // Appends a member without looking for an earlier one of the same name.
    void append(std::string key, Value value);

    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);

    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] bool empty() const noexcept;
    [[nodiscard]] const_iterator begin() const noexcept;
    [[nodiscard]] const_iterator end() const noexcept;

    // Equal when the members are equal one by one, in order.
    friend bool operator==(const Object& a, const Object& b);

private:
    std::vector<Member> members_;
};

enum class Kind : std::uint8_t { null, boolean, int64, uint64, floating, string, array, object };

class Value {
public:
    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : data_(b) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Value(I number) noexcept {
        if constexpr (std::is_signed_v<I>) {
            data_ = static_cast<std::int64_t>(number);
        } else if (static_cast<std::uint64_t>(number) <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            data_ = static_cast<std::int64_t>(number);
        } else {
            data_ = static_cast<std::uint64_t>(number);
        }
    }
    Value(double number) noexcept : data_(number) {}
    Value(std::string text) noexcept : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(const char* text) : data_(std::string(text)) {}
    Value(Array array) noexcept : data_(std::move(array)) {}
    Value(Object object) noexcept : data_(std::move(object)) {}

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    [[nodiscard]] bool is_null() const noexcept { return kind() == Kind::null; }
    [[nodiscard]] bool is_number() const noexcept {
        return kind() == Kind::int64 || kind() == Kind::uint64 || kind() == Kind::floating;
    }

    [[nodiscard]] const bool* if_bool() const noexcept { return std::get_if<bool>(&data_); }
    // The integer, when the value is an integer that fits the type.
    [[nodiscard]] std::optional<std::int64_t> as_int64() const noexcept;
    [[nodiscard]] std::optional<std::uint64_t> as_uint64() const noexcept;
    // Any number, converted to double.
    [[nodiscard]] std::optional<double> as_double() const noexcept;
    [[nodiscard]] const std::string* if_string() const noexcept {
        return std::get_if<std::string>(&data_);
    }
    [[nodiscard]] const Array* if_array() const noexcept { return std::get_if<Array>(&data_); }
    [[nodiscard]] Array* if_array() noexcept { return std::get_if<Array>(&data_); }
    [[nodiscard]] const Object* if_object() const noexcept { return std::get_if<Object>(&data_); }
    [[nodiscard]] Object* if_object() noexcept { return std::get_if<Object>(&data_); }

    // Same kind and same contents; an integer never equals a double.
    friend bool operator==(const Value& a, const Value& b);

private:
    // Alternatives in the order of `Kind`.
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
                 Object>
        data_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member&, const Member&) = default;
};

// Arrays and objects nested deeper than this are refused by the reader; the
// outermost one counts as level 1.
inline constexpr std::size_t DEFAULT_MAX_DEPTH = 127;

// Reads exactly one JSON text (RFC 8259): white space around it only, no byte
// order mark, strings in valid UTF-8 with escapes checked (surrogates paired),
// numbers in the strict grammar and within the range of a double.
Result<Value> parse(std::string_view text, std::size_t max_depth = DEFAULT_MAX_DEPTH);

struct ReadOptions {
    std::size_t max_depth = DEFAULT_MAX_DEPTH;
    // A \u escape of a surrogate without its pair reads as U+FFFD instead of
    // failing, as a browser turns such a string into a well-formed one.
    bool replace_lone_surrogates = false;
};
Result<Value> parse(std::string_view text, const ReadOptions& options);

// Writes `value` as JSON text. Compact form has no white space; pretty form puts
// each member and element on its own line, two spaces per level, ": " after
// names. Invalid UTF-8 in strings is written as U+FFFD and a double that is not
// finite as null, so the result always reads back.
std::string serialize(const Value& value, bool pretty = false);

}  // namespace tavrino::json
