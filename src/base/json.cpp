/*
 * Turns JSON text into a tree of values and such a tree back into text. parse() runs a recursive
 * descent reader whose methods share one byte position; each expects it on the first byte of its
 * construct, moves it past what it has read, and hands the first error straight up. serialize()
 * walks the tree and appends to one output string. The two sides agree on number kinds: integers
 * stay integers, and a finite double is written so that it reads back as the same double.
 */
#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <system_error>
#include <utility>

namespace tavrino::json {

// ---- Object ---------------------------------------------------------------

Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

// Replaces the value in place when the key is held, so the member keeps its position, and returns
// the old value; a new key goes to the end and gives nullopt. With duplicate keys only the last
// one, the one find() sees, is replaced.
std::optional<Value> Object::insert(std::string key, Value value) {
    if (Value* held = find(key)) return std::exchange(*held, std::move(value));
    members_.push_back(Member{std::move(key), std::move(value)});
    return std::nullopt;
}

// Adds without looking for the key, so it can create duplicates, but it spares the linear search
// that insert() makes. The reader uses it for each member.
void Object::append(std::string key, Value value) {
    members_.push_back(Member{std::move(key), std::move(value)});
}

// Searches from the back so that the last of several equal keys wins: after reading {"a":1,"a":2}
// the object holds two members and find("a") gives 2. The cost grows with the number of members.
// The pointer may dangle once a member is added.
const Value* Object::find(std::string_view key) const {
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

Value* Object::find(std::string_view key) {
    return const_cast<Value*>(std::as_const(*this).find(key));
}

std::size_t Object::size() const noexcept {
    return members_.size();
}
bool Object::empty() const noexcept {
    return members_.empty();
}
Object::const_iterator Object::begin() const noexcept {
    return members_.begin();
}
Object::const_iterator Object::end() const noexcept {
    return members_.end();
}

// Compares the members in order, duplicates included: {"a":1,"b":2} and {"b":2,"a":1} are not
// equal.
bool operator==(const Object& a, const Object& b) {
    return a.members_ == b.members_;
}

// ---- Value ----------------------------------------------------------------

std::optional<std::int64_t> Value::as_int64() const noexcept {
    if (const auto* i = std::get_if<std::int64_t>(&data_)) return *i;
    return std::nullopt;  // a uint64 never fits: it is only used above INT64_MAX
}

// A signed value converts only when it is zero or more, since the cast would turn -1 into
// 18446744073709551615. A double gives nullopt even when it is whole.
std::optional<std::uint64_t> Value::as_uint64() const noexcept {
    if (const auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
    if (const auto* i = std::get_if<std::int64_t>(&data_); i && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    return std::nullopt;
}

// Takes any of the three number kinds, but integers beyond 2^53 may be rounded: 9007199254740993
// comes back as 9007199254740992.
std::optional<double> Value::as_double() const noexcept {
    if (const auto* d = std::get_if<double>(&data_)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
    return std::nullopt;
}

// The held kind takes part in the comparison: the integer 1 and the double 1.0 are different
// values. The writer's ".0" on whole doubles rests on this distinction.
bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_;
}

// ---- Reader ---------------------------------------------------------------

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes, for example U+20AC as E2 82 AC. It does not check
// for surrogates or the upper limit; combine_surrogates() has already replaced or refused lone
// surrogates, and a pair cannot exceed U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at the start of `s` (Unicode
// table 3-7: no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view s) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The size test comes first, so a sequence cut off by the end of the text yields 0 instead of
    // a read past it.
    const auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
        return i < s.size() && byte(i) >= lo && byte(i) <= hi;
    };
    if (s.empty()) return 0;
    const unsigned b0 = byte(0);
    if (b0 < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
        // surrogate, as ED A0 80 does for U+D800.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Holds only a view of the text, which must outlive the reader. The position never passes the end
// of the text, which substr() and the unsigned subtraction in read_hex4() depend on. One reader
// serves one document, since nothing resets the position.
class Reader {
public:
    Reader(std::string_view text, const ReadOptions& options)
        : text_(text),
          max_depth_(options.max_depth),
          replace_lone_surrogates_(options.replace_lone_surrogates) {}

    // The top level starts at depth 0 and each container adds one: with a maximum of 1, [] is
    // accepted and [[]] is refused, while a maximum of 0 still allows a bare scalar.
    Result<Value> document() {
        skip_space();
        auto value = parse_value(0);
        if (!value) return value;
        skip_space();
        if (pos_ != text_.size()) return error("unexpected text after the value");
        return value;
    }

private:
    // The error records the line that found the fault, not this one.
    std::unexpected<Error> error(
        std::string_view what, std::source_location where = std::source_location::current()) const {
        return fail("JSON: " + std::string(what) + " at byte " + std::to_string(pos_), where);
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Valid only when at_end() is false; callers test that first.
    char peek() const { return text_[pos_]; }

    void skip_space() {
        while (!at_end() && is_space(peek())) ++pos_;
    }

    // Moves on only when the whole word matches; near the end substr() is shorter and simply
    // differs. What follows the word is not examined: in "truex" the "true" is taken and the
    // caller then stumbles over the "x".
    bool consume(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // The first byte alone decides the construct. A misspelt word such as "nul" leaves its switch
    // case with the position unmoved, so the final error points at the word's first letter.
    Result<Value> parse_value(std::size_t depth) {
        if (at_end()) return error("value expected");
        switch (peek()) {
            case '{':
                return parse_object(depth + 1);
            case '[':
                return parse_array(depth + 1);
            case '"': {
                auto text = parse_string();
                if (!text) return std::unexpected(std::move(text.error()));
                return Value(std::move(*text));
            }
            case 't':
                if (consume("true")) return Value(true);
                break;
            case 'f':
                if (consume("false")) return Value(false);
                break;
            case 'n':
                if (consume("null")) return Value(nullptr);
                break;
            default:
                if (peek() == '-' || is_digit(peek())) return parse_number();
        }
        return error("value expected");
    }

    Result<Value> parse_object(std::size_t depth) {
        // Checked before any member is read, so the limit also bounds the recursion between
        // parse_value() and the two container methods, and with it the stack used.
        if (depth > max_depth_) return error("nesting too deep");
        ++pos_;  // '{'
        Object object;
        skip_space();
        if (!at_end() && peek() == '}') {
            ++pos_;
            return Value(std::move(object));
        }
        for (;;) {
            skip_space();
            // This is reached again after each comma, so a trailing comma as in {"a":1,} fails
            // here; the empty object was dealt with before the loop.
            if (at_end() || peek() != '"') return error("member name expected");
            auto key = parse_string();
            if (!key) return std::unexpected(std::move(key.error()));
            skip_space();
            if (at_end() || peek() != ':') return error("':' expected");
            ++pos_;
            skip_space();
            auto value = parse_value(depth);
            if (!value) return value;
            object.append(std::move(*key), std::move(*value));
            skip_space();
            if (at_end()) return error("',' or '}' expected");
            if (peek() == '}') {
                ++pos_;
                return Value(std::move(object));
            }
            if (peek() != ',') return error("',' or '}' expected");
            ++pos_;
        }
    }

    Result<Value> parse_array(std::size_t depth) {
        if (depth > max_depth_) return error("nesting too deep");
        ++pos_;  // '['
        Array array;
        skip_space();
        if (!at_end() && peek() == ']') {
            ++pos_;
            return Value(std::move(array));
        }
        for (;;) {
            skip_space();
            // After a comma a value is required: in [1,] this call meets the bracket and reports
            // that a value is expected. The depth passed on is this array's own, and parse_value()
            // adds one for a nested container.
            auto value = parse_value(depth);
            if (!value) return value;
            array.push_back(std::move(*value));
            skip_space();
            if (at_end()) return error("',' or ']' expected");
            if (peek() == ']') {
                ++pos_;
                return Value(std::move(array));
            }
            if (peek() != ',') return error("',' or ']' expected");
            ++pos_;
        }
    }

    // Four hex digits after "\u".
    std::optional<char32_t> read_hex4() {
        // Subtracting is fine because the position is at most the size. The position moves only
        // after all four digits are accepted, so a failure is reported at the first of them.
        if (text_.size() - pos_ < 4) return std::nullopt;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(text_[pos_ + static_cast<std::size_t>(i)]);
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        pos_ += 4;
        return unit;
    }

    // The code point of a \u escape whose unit is read; a high surrogate takes
    // the low one that must follow. Without the pair, U+FFFD when the options
    // say so (a following escape that is no low surrogate is read on its own).
    Result<char32_t> combine_surrogates(char32_t unit) {
        const char32_t replacement = 0xFFFD;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (replace_lone_surrogates_) return replacement;
            return error("lone low surrogate");
        }
        if (unit < 0xD800 || unit > 0xDBFF) return unit;
        const std::size_t after_high = pos_;
        if (consume("\\u")) {
            auto low = read_hex4();
            if (!low) return error("bad \\u escape");
            // Each half carries ten bits above the 0x10000 offset: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            if (*low >= 0xDC00 && *low <= 0xDFFF)
                return 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
        }
        if (!replace_lone_surrogates_) return error("lone high surrogate");
        pos_ = after_high;
        return replacement;
    }

    Result<std::string> parse_string() {
        ++pos_;  // '"'
        std::string out;
        for (;;) {
            if (at_end()) return error("unterminated string");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Without the cast, a platform with signed char would take every byte from 0x80 up for
            // a control character.
            if (static_cast<unsigned char>(c) < 0x20) return error("control character in string");
            if (c == '\\') {
                ++pos_;
                if (at_end()) return error("unterminated string");
                const char escape = peek();
                ++pos_;
                switch (escape) {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        auto unit = read_hex4();
                        if (!unit) return error("bad \\u escape");
                        auto cp = combine_surrogates(*unit);
                        if (!cp) return std::unexpected(std::move(cp.error()));
                        append_utf8(out, *cp);
                        break;
                    }
                    default:
                        // Steps back so that the error names the byte of the unknown escape
                        // letter, not the one after it.
                        --pos_;
                        return error("bad escape");
                }
                continue;
            }
            const std::size_t length = utf8_sequence_length(text_.substr(pos_));
            if (length == 0) return error("invalid UTF-8");
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // First walks over the text by the JSON grammar, noting whether a fraction or exponent
    // appears, and only then converts the span. from_chars alone would accept forms JSON forbids,
    // such as leading zeros.
    Result<Value> parse_number() {
        const std::size_t start = pos_;
        bool integer = true;
        if (peek() == '-') ++pos_;
        if (at_end() || !is_digit(peek())) return error("digit expected");
        // A leading zero stands alone: for "01" the number ends after the 0, and the caller
        // rejects the 1 as unexpected.
        if (peek() == '0') {
            ++pos_;
        } else {
            while (!at_end() && is_digit(peek())) ++pos_;
        }
        if (!at_end() && peek() == '.') {
            integer = false;
            ++pos_;
            if (at_end() || !is_digit(peek())) return error("digit expected after '.'");
            while (!at_end() && is_digit(peek())) ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (at_end() || !is_digit(peek())) return error("digit expected in exponent");
            while (!at_end() && is_digit(peek())) ++pos_;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Signed is tried first, so uint64 is used only above INT64_MAX. Integers that fit neither
        // fall through to double: 18446744073709551616 is too large, and -9223372036854775809
        // fails the unsigned attempt because of its minus sign.
        if (integer) {
            std::int64_t signed_value = 0;
            if (auto [end, ec] = std::from_chars(first, last, signed_value); ec == std::errc{}) {
                return Value(signed_value);
            }
            std::uint64_t unsigned_value = 0;
            if (auto [end, ec] = std::from_chars(first, last, unsigned_value); ec == std::errc{}) {
                return Value(unsigned_value);
            }
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc{} || end != last || !std::isfinite(value)) {
            // Back to the first byte of the number, so that the error for 1e400 points there and
            // not behind it.
            pos_ = start;
            return error("number out of range");
        }
        return Value(value);
    }

    std::string_view text_;
    std::size_t max_depth_;
    bool replace_lone_surrogates_;
    std::size_t pos_ = 0;
};

// ---- Writer ---------------------------------------------------------------

void write_string(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(s.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

template <class Number>
void write_number(std::string& out, Number number) {
    // The longest integers, -9223372036854775808 and 18446744073709551615, take 20 characters.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, ec == std::errc{} ? end : buffer);
}

// Whether digits d0 d1 d2 ... times 10^(exponent - count + 1) reads back as
// `magnitude`.
bool reads_back(const std::string& digits, int exponent, double magnitude) {
    // Builds the text with its own "." because from_chars expects that in any locale: digits "15"
    // with exponent 1 become "1.5e1". When the candidate overflows, back stays 0 and cannot match
    // a nonzero magnitude.
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) text.append(".").append(digits, 1);
    text += 'e' + std::to_string(exponent);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    return back == magnitude;
}

// The digits one unit higher in the last place: "129" -> "130", "99" -> "10"
// with the exponent one up.
void step_up(std::string& digits, int& exponent) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
        ++digits[i - 1];
    } else {
        // The digits are all zeros here, so a leading 1 is added and one zero dropped, which keeps
        // the digit count the same.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
    }
}

// The shortest decimal that reads back as `number` (finite), in the form of
// std::to_chars(double): plain notation unless the exponent form is shorter,
// a plain integer written out exactly. The digits come from the C library's
// correctly rounded "%.*e", whose decimal point follows the locale and is
// therefore never used as it comes.
void write_shortest(std::string& out, double number) {
    // Tests the sign bit rather than comparing with zero, so that -0.0 keeps its minus sign.
    if (std::signbit(number)) out += '-';
    const double magnitude = std::fabs(number);
    std::string digits;
    int exponent = 0;
    // Tries one significant digit, then two, up to 17, which always identify a double; the first
    // candidate that reads back is therefore the shortest.
    for (int precision = 0; precision < 17; ++precision) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
        digits.clear();
        const char* c = text;
        // Keeping only digits drops whatever decimal point the locale put in; the exponent behind
        // the "e" is then read separately.
        for (; *c != '\0' && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') digits += *c;
        exponent = *c == 'e' ? static_cast<int>(std::strtol(c + 1, nullptr, 10)) : 0;
        if (reads_back(digits, exponent, magnitude)) break;
        // Just above a power of two the gap to the next number below is half
        // the gap above: the nearest decimal may fall out below while the one
        // above it still reads back.
        std::string above = digits;
        int above_exponent = exponent;
        step_up(above, above_exponent);
        if (reads_back(above, above_exponent, magnitude)) {
            digits = std::move(above);
            exponent = above_exponent;
            break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int count = static_cast<int>(digits.size());
    const int magnitude_digits = exponent < 0 ? -exponent : exponent;
    // Counts the characters of both notations to choose between them; a tie goes to plain. The
    // exponent has at least two digits: 100000 would take 6 characters against 5 for 1e+05, so the
    // exponent form wins, while 0.001 takes 5 either way and stays plain.
    const int exponent_length = count + (count > 1 ? 1 : 0) + 2 + (magnitude_digits >= 100 ? 3 : 2);
    const int plain_length =
        exponent >= 0 ? (count > exponent + 1 ? count + 1 : exponent + 1) : count - exponent + 1;
    if (plain_length > exponent_length) {
        out += digits[0];
        if (count > 1) out.append(".").append(digits, 1);
        out += exponent < 0 ? "e-" : "e+";
        if (magnitude_digits < 10) out += '0';
        out += std::to_string(magnitude_digits);
    } else if (exponent < 0) {
        // Zeros fill the places between the point and the first digit: digits "15" with exponent
        // -2 need one, giving 0.015.
        out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else if (count > exponent + 1) {
        // The integer part has exponent + 1 digits: "12345" with exponent 2 is split after three,
        // giving 123.45.
        const auto point = static_cast<std::size_t>(exponent) + 1;
        out.append(digits, 0, point).append(".").append(digits, point);
    } else {
        // An integer: all its digits, not just the significant ones.
        char text[32];
        // Padding the shortest digits with zeros would be inexact for large values: 2^70 must come
        // out as 1180591620717411303424. Plain form is chosen only when it is no longer than the
        // exponent form, at most 23 characters, so the buffer suffices.
        std::snprintf(text, sizeof text, "%.0f", magnitude);
        out += text;
    }
}

void write_double(std::string& out, double number) {
    // JSON has no notation for infinity or NaN, so these become null and read back as null, not as
    // a number.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // The output already holds earlier text, whose points or letters must not count. Only this
    // number is searched: 3.0 is first written as "3" and becomes "3.0", without which the reader
    // would make it an integer.
    const std::size_t start = out.size();
    write_shortest(out, number);
    // Keep the value a double when it is read back.
    if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    // Recurses through containers, with level as the indentation of the value's own closing
    // bracket; children stand one level deeper. The accessors are dereferenced unchecked because
    // the case already fixes the kind.
    void write(const Value& value, std::size_t level) {
        switch (value.kind()) {
            case Kind::null:
                out_ += "null";
                break;
            case Kind::boolean:
                out_ += *value.if_bool() ? "true" : "false";
                break;
            case Kind::int64:
                write_number(out_, *value.as_int64());
                break;
            case Kind::uint64:
                write_number(out_, *value.as_uint64());
                break;
            case Kind::floating:
                write_double(out_, *value.as_double());
                break;
            case Kind::string:
                write_string(out_, *value.if_string());
                break;
            case Kind::array: {
                const Array& array = *value.if_array();
                out_ += '[';
                for (std::size_t i = 0; i < array.size(); ++i) {
                    if (i > 0) out_ += ',';
                    new_line(level + 1);
                    write(array[i], level + 1);
                }
                // An empty container skips both line breaks and stays [] even in pretty form; [1]
                // becomes three lines.
                if (!array.empty()) new_line(level);
                out_ += ']';
                break;
            }
            case Kind::object: {
                const Object& object = *value.if_object();
                out_ += '{';
                bool first = true;
                // Members go out in stored order and duplicates are kept, so reading the text
                // again gives an equal object.
                for (const Member& member : object) {
                    if (!first) out_ += ',';
                    first = false;
                    new_line(level + 1);
                    write_string(out_, member.key);
                    out_ += pretty_ ? ": " : ":";
                    write(member.value, level + 1);
                }
                if (!object.empty()) new_line(level);
                out_ += '}';
                break;
            }
        }
    }

    // Moves the text out, so it is called once, after the last write.
    std::string take() { return std::move(out_); }

private:
    // Does nothing in compact form, which lets write() call it without testing the mode; otherwise
    // it indents two spaces a level.
    void new_line(std::size_t level) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(2 * level, ' ');
    }

    bool pretty_;
    std::string out_;
};

}  // namespace

// Sets only the depth and leaves the other options at their defaults.
Result<Value> parse(std::string_view text, std::size_t max_depth) {
    return Reader(text, ReadOptions{.max_depth = max_depth}).document();
}

Result<Value> parse(std::string_view text, const ReadOptions& options) {
    return Reader(text, options).document();
}

// The outermost value starts at level 0, and no line break follows it, even in pretty form.
std::string serialize(const Value& value, bool pretty) {
    Writer writer(pretty);
    writer.write(value, 0);
    return writer.take();
}

}  // namespace tavrino::json
