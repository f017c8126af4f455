#pragma once
// A small JSON reader for the URL test data files (test code only).
// Strings are turned into UTF-8; a lone surrogate escape becomes U+FFFD, as a
// browser turns such a string into a USVString.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrino::url::test {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
                 std::shared_ptr<JsonObject>>
        v;

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
    bool is_string() const { return std::holds_alternative<std::string>(v); }
    bool is_object() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(v); }
    bool is_bool() const { return std::holds_alternative<bool>(v); }
    const std::string& str() const { return std::get<std::string>(v); }
    bool boolean() const { return std::get<bool>(v); }
    const JsonArray& array() const { return *std::get<std::shared_ptr<JsonArray>>(v); }
    const JsonObject& object() const { return *std::get<std::shared_ptr<JsonObject>>(v); }
    // The member `key` of an object, or nullptr.
    const JsonValue* find(std::string_view key) const;
};

// Parses a whole document; nullopt on malformed text.
std::optional<JsonValue> parse_json(std::string_view text);

// Reads and parses a file; fails the calling test when that is impossible.
JsonValue read_json_file(const std::string& path);

}  // namespace tavrino::url::test
