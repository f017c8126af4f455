/*
 * Turns JSON text into window records keyed by label, and such records back into text. Reading
 * goes from parse_window_state_file through read_record to set_field, and the first error at any
 * depth abandons the whole result, so a caller gets every record or none. The writer puts its text
 * together by hand instead of building a JSON tree, which fixes key order and indentation. Both
 * directions go by positions in the KEYS table.
 */
#include "shell/extensions/window_state_file.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "base/json.hpp"

namespace tavrino::shell {
namespace {

// The deepest nesting the file may have; the outer object is level 1.
constexpr std::size_t MAX_NESTING = 127;

constexpr std::size_t KEY_COUNT = 10;
// The order is part of the format: position i is also element i of an array record, case i in
// set_field and the index the writer passes. Moving a name here alone would put values into the
// wrong fields.
constexpr std::array<std::string_view, KEY_COUNT> KEYS = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// The comparison is exact, so "Width" counts as a foreign key; a record that has only that
// spelling then fails because `width` is missing.
std::optional<std::size_t> key_index(std::string_view key) {
    for (std::size_t i = 0; i < KEY_COUNT; ++i)
        if (KEYS[i] == key) return i;
    return std::nullopt;
}

// An integer within [low, high]. A number with a fraction or an exponent is
// held as a double and one above INT64_MAX as uint64: neither qualifies.
std::optional<std::int64_t> integer_in(const json::Value& value, std::int64_t low,
                                       std::int64_t high) {
    const auto number = value.as_int64();
    // Checking the range while the number still has 64 bits is what makes the callers' narrowing
    // casts lossless: 4294967296 is refused for a width instead of wrapping to 0.
    if (!number || *number < low || *number > high) return std::nullopt;
    return number;
}

// Needs an index below KEY_COUNT, which also guards the KEYS lookup in the error texts. On failure
// the field keeps its former value.
Result<> set_field(WindowStateRecord& record, std::size_t index, const json::Value& value) {
    const auto unsigned_field = [&](std::uint32_t& field) -> Result<> {
        const auto number = integer_in(value, 0, std::numeric_limits<std::uint32_t>::max());
        if (!number)
            return fail(std::string(KEYS[index]) + ": an unsigned 32-bit integer expected");
        field = static_cast<std::uint32_t>(*number);
        return {};
    };
    const auto signed_field = [&](std::int32_t& field) -> Result<> {
        const auto number = integer_in(value, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max());
        if (!number) return fail(std::string(KEYS[index]) + ": a signed 32-bit integer expected");
        field = static_cast<std::int32_t>(*number);
        return {};
    };
    const auto bool_field = [&](bool& field) -> Result<> {
        // The pointer tells "not a boolean" apart from a stored false.
        const bool* flag = value.if_bool();
        if (flag == nullptr) return fail(std::string(KEYS[index]) + ": true or false expected");
        field = *flag;
        return {};
    };
    switch (index) {
        case 0:
            return unsigned_field(record.width);
        case 1:
            return unsigned_field(record.height);
        case 2:
            return signed_field(record.x);
        case 3:
            return signed_field(record.y);
        case 4:
            return signed_field(record.prev_x);
        case 5:
            return signed_field(record.prev_y);
        case 6:
            return bool_field(record.maximized);
        case 7:
            return bool_field(record.visible);
        case 8:
            return bool_field(record.decorated);
        // Stands for index 9, the last key; a new key needs its own case, or it would overwrite
        // fullscreen.
        default:
            return bool_field(record.fullscreen);
    }
}

Result<WindowStateRecord> read_record(const json::Value& value) {
    WindowStateRecord record;
    if (const json::Array* array = value.if_array()) {
        // Both nine and eleven values are refused, so the loop stays within the array and leaves
        // no field at its default.
        if (array->size() != KEY_COUNT) return fail("a record array holds ten values");
        for (std::size_t i = 0; i < KEY_COUNT; ++i)
            if (auto set = set_field(record, i, (*array)[i]); !set)
                return std::unexpected(set.error());
        return record;
    }
    const json::Object* object = value.if_object();
    if (object == nullptr) return fail("a record is an object or an array");
    // Marks keys by position, to catch repeats during the loop and gaps after it.
    std::array<bool, KEY_COUNT> seen{};
    for (const json::Member& member : *object) {
        const auto index = key_index(member.key);
        if (!index) continue;  // not ours: skipped with its value
        // A repeat is an error even when both values are equal, unlike a repeated label, where the
        // last one wins.
        if (seen[*index]) return fail("key `" + member.key + "` repeated");
        seen[*index] = true;
        if (auto set = set_field(record, *index, member.value); !set)
            return std::unexpected(set.error());
    }
    for (std::size_t i = 0; i < KEY_COUNT; ++i)
        if (!seen[i]) return fail("key `" + std::string(KEYS[i]) + "` missing");
    return record;
}

// The names in KEYS hold no quotes or backslashes, so they are written without escaping.
void append_key(std::string& out, std::size_t index, bool first) {
    if (!first) out += ',';
    out += "\n    \"";
    out += KEYS[index];
    out += "\": ";
}

}  // namespace

Result<WindowStateMap> parse_window_state_file(std::string_view text) {
    auto document = json::parse(text, MAX_NESTING);
    if (!document) return std::unexpected(std::move(document.error()));
    const json::Object* labels = document->if_object();
    if (labels == nullptr) return fail("the window-state file is not a JSON object");
    WindowStateMap records;
    for (const json::Member& member : *labels) {
        auto record = read_record(member.value);
        // Puts the label before the inner message, as in "window `main`: x: a signed 32-bit
        // integer expected".
        if (!record) return fail("window `" + member.key + "`: " + record.error().text);
        records.insert_or_assign(member.key, *record);  // a later record of a label wins
    }
    return records;
}

std::string format_window_state_file(const WindowStateMap& records) {
    // Without this case the code below would give a brace, a line feed and a brace.
    if (records.empty()) return "{}";
    std::string out = "{";
    bool first_record = true;
    for (const auto& [label, record] : records) {
        if (!first_record) out += ',';
        first_record = false;
        out += "\n  ";
        // A label is free text, so the serializer supplies its quotes and escapes.
        out += json::serialize(json::Value(std::string_view(label)));
        out += ": {";
        const auto number = [&](std::size_t index, std::int64_t value) {
            // Only index 0 goes without a comma, so width has to be written first.
            append_key(out, index, index == 0);
            out += std::to_string(value);
        };
        const auto flag = [&](std::size_t index, bool value) {
            append_key(out, index, false);
            out += value ? "true" : "false";
        };
        number(0, record.width);
        number(1, record.height);
        number(2, record.x);
        number(3, record.y);
        number(4, record.prev_x);
        number(5, record.prev_y);
        flag(6, record.maximized);
        flag(7, record.visible);
        flag(8, record.decorated);
        flag(9, record.fullscreen);
        out += "\n  }";
    }
    out += "\n}";
    return out;
}

}  // namespace tavrino::shell
