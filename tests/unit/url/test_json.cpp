#include "test_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "url/utf8.hpp"

namespace tavrino::url::test {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::optional<JsonValue> document() {
        auto v = value();
        skip_space();
        if (!v || i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    void skip_space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }

    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    std::optional<JsonValue> value() {
        skip_space();
        if (i_ >= s_.size()) return std::nullopt;
        const char c = s_[i_];
        if (c == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            return JsonValue{std::move(*text)};
        }
        if (c == '[') return array();
        if (c == '{') return object();
        if (literal("null")) return JsonValue{nullptr};
        if (literal("true")) return JsonValue{true};
        if (literal("false")) return JsonValue{false};
        return number();
    }

    std::optional<JsonValue> number() {
        const std::size_t start = i_;
        while (i_ < s_.size() &&
               std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos)
            ++i_;
        if (start == i_) return std::nullopt;
        return JsonValue{std::stod(std::string(s_.substr(start, i_ - start)))};
    }

    std::optional<JsonValue> array() {
        ++i_;
        auto out = std::make_shared<JsonArray>();
        skip_space();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return JsonValue{out};
        }
        while (true) {
            auto v = value();
            if (!v) return std::nullopt;
            out->push_back(std::move(*v));
            skip_space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return JsonValue{out};
            }
            return std::nullopt;
        }
    }

    std::optional<JsonValue> object() {
        ++i_;
        auto out = std::make_shared<JsonObject>();
        skip_space();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return JsonValue{out};
        }
        while (true) {
            skip_space();
            if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skip_space();
            if (i_ >= s_.size() || s_[i_] != ':') return std::nullopt;
            ++i_;
            auto v = value();
            if (!v) return std::nullopt;
            out->emplace_back(std::move(*key), std::move(*v));
            skip_space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return JsonValue{out};
            }
            return std::nullopt;
        }
    }

    std::optional<std::uint32_t> hex4() {
        if (i_ + 4 > s_.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::optional<std::string> string() {
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    auto unit = hex4();
                    if (!unit) return std::nullopt;
                    std::uint32_t cp = *unit;
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        if (s_.substr(i_, 2) == "\\u") {
                            const std::size_t save = i_;
                            i_ += 2;
                            auto low = hex4();
                            if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                                cp = 0x10000 + ((cp - 0xd800) << 10) + (*low - 0xdc00);
                            } else {
                                i_ = save;
                                cp = 0xfffd;
                            }
                        } else {
                            cp = 0xfffd;
                        }
                    } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                        cp = 0xfffd;
                    }
                    url::utf8_append(out, static_cast<char32_t>(cp));
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    for (const auto& [k, value] : object()) {
        if (k == key) return &value;
    }
    return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) {
    return Reader(text).document();
}

JsonValue read_json_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto value = parse_json(buffer.str());
    EXPECT_TRUE(value.has_value()) << "malformed JSON in " << path;
    return value ? *value : JsonValue{nullptr};
}

}  // namespace tavrino::url::test
