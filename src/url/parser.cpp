// The basic URL parser: a state machine over the input that writes the
// serialisation straight into the Url's buffer, component after component.

#include <array>
#include <cstdint>
#include <cstring>
#include <source_location>
#include <string>
#include <string_view>

#include "url/common_absolute.hpp"
#include "url/dot_segment.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"
#include "url/scheme.hpp"
#include "url/url.hpp"

namespace tavrino::url {
namespace {

// The scheme is read by Parser::start() before the loop, so it has no state here. The two last
// values end the loop in run().
enum class State : std::uint8_t {
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
    done,
    failed,
};

constexpr bool is_alpha(char c) {
    // Setting bit 0x20 maps 'A'..'Z' onto 'a'..'z', and no byte outside the two letter ranges
    // lands there.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_scheme_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Bytes that end a path segment: '/', '?', '#', and '\\' for special schemes.
constexpr std::array<bool, 256> make_segment_end(bool special) {
    std::array<bool, 256> t{};
    t['/'] = t['?'] = t['#'] = true;
    if (special) t['\\'] = true;
    return t;
}
constexpr std::array<bool, 256> SEGMENT_END = make_segment_end(false);
constexpr std::array<bool, 256> SPECIAL_SEGMENT_END = make_segment_end(true);

constexpr bool is_drive_letter(std::string_view s) {
    // Input may write the colon as '|'; path() turns it into ':' when such a segment opens a file
    // path.
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool is_normalized_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// The two characters count as a drive letter when the input stops there or a delimiter follows:
// "C:/x" does, "C:x" does not.
constexpr bool starts_with_drive_letter(std::string_view s) {
    return s.size() >= 2 && is_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// Whether any byte is below 0x20, eight bytes at a time.
bool has_control_byte(std::string_view s) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        // Subtracting 0x20 from each byte sets its high bit when the byte was smaller, and ~x
        // drops bytes that had the bit already, such as UTF-8 ones. A borrow can only spill out of
        // a byte that is itself below 0x20, so the yes or no answer stays exact.
        if (((x - 0x20 * ONES) & ~x & HIGHS) != 0) return true;
    }
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) < 0x20) return true;
    }
    return false;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere.
std::string_view preprocess(std::string_view input, std::string& scratch) {
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    input = input.substr(b, e - b);
    // The usual input has no control bytes and is returned as a view without a copy. Other control
    // bytes than tab, LF and CR stay in and are left to the later steps.
    if (!has_control_byte(input)) return input;
    if (input.find('\t') == std::string_view::npos && input.find('\n') == std::string_view::npos &&
        input.find('\r') == std::string_view::npos) {
        return input;
    }
    scratch.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') scratch.push_back(c);
    }
    // The result now points into scratch, so scratch has to outlive the parser that reads it.
    return scratch;
}

}  // namespace

// Reads in_ from left to right through p_ and appends to the Url's buffer, recording offsets into
// it as each component ends. start() picks the first state, then step() runs one handler at a
// time; a handler consumes input, writes output and names its successor. The offsets stay right
// because components are written in order and earlier ones are not resized afterwards, except in
// finish(), which shifts the later offsets itself.
class Parser {
public:
    // `storage` gives its buffer's memory; its contents are dropped.
    Parser(std::string_view input, const Url* base, Url&& storage) : in_(input), base_(base) {
        url_.buffer_ = std::move(storage.buffer_);
        url_.buffer_.clear();
        url_.buffer_.reserve(input.size() + BUFFER_SLACK);
    }

    // Good for one call, since the Url or the error is moved out of the parser.
    tavrino::Result<Url> run() {
        State state = start();
        while (state != State::done) {
            if (state == State::failed) return std::unexpected(std::move(error_));
            state = step(state);
        }
        finish();
        return std::move(url_);
    }

private:
    std::string_view in_;
    // Borrowed and may be null; handlers that read it are reached after a check that it is set.
    const Url* base_;
    Url url_;
    std::size_t p_ = 0;
    tavrino::Error error_;

    // The default argument is evaluated at the call, so the error carries the place where the
    // handler gave up, not this helper.
    State failed(const char* name, std::source_location where = std::source_location::current()) {
        error_ = tavrino::Error{name, where};
        return State::failed;
    }
    State failed(tavrino::Error e) {
        error_ = std::move(e);
        return State::failed;
    }

    std::string& out() { return url_.buffer_; }
    bool special() const { return url_.scheme_type_ != NOT_SPECIAL; }
    bool is_file() const { return url_.scheme_type_ == FILE_SCHEME; }
    bool at_end() const { return p_ >= in_.size(); }
    // Gives '\0' past the end, which lets handlers compare without a bounds check. A NUL in the
    // input looks the same, so the end itself is tested with at_end().
    char c() const { return p_ < in_.size() ? in_[p_] : '\0'; }
    bool remaining_starts_with(char ch) const { return p_ + 1 < in_.size() && in_[p_ + 1] == ch; }
    std::uint32_t here() { return static_cast<std::uint32_t>(out().size()); }
    bool slash(char ch) const { return ch == '/' || (special() && ch == '\\'); }

    // The scheme start and scheme states.
    State start() {
        std::size_t q = 0;
        if (!in_.empty() && is_alpha(in_[0])) {
            q = 1;
            while (q < in_.size() && is_scheme_char(in_[q])) ++q;
        }
        // Without a letter first and a ':' after the scheme characters, nothing has been consumed
        // or written: p_ is still 0 and no_scheme() reads the input from its beginning.
        if (q == 0 || q >= in_.size() || in_[q] != ':') return State::no_scheme;
        for (std::size_t i = 0; i < q; ++i) {
            const char ch = in_[i];
            out().push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch);
        }
        out().push_back(':');
        // The offset of the ':' itself, 4 for "http:". Other code counts from it: + 1 is the end
        // of the colon, + 3 the end of "//".
        url_.scheme_end_ = static_cast<std::uint32_t>(q);
        url_.scheme_type_ = scheme_type(std::string_view(out()).substr(0, q));
        // Must follow scheme_end_, from which it derives the other offsets.
        set_null_host();
        p_ = q + 1;
        if (is_file()) return State::file;
        if (special()) {
            // With a base of the same special scheme, "http:x" is relative to that base; otherwise
            // the slashes may be missing and "http:x" names the host x.
            if (base_ != nullptr && base_->scheme_type_ == url_.scheme_type_) {
                return State::special_relative_or_authority;
            }
            return State::special_authority_slashes;
        }
        if (c() == '/') {
            ++p_;
            return State::path_or_authority;
        }
        // No slash after a non-special scheme, as in "mailto:x": the rest is one opaque string
        // without segments.
        url_.opaque_path_ = true;
        url_.path_start_ = here();
        return State::opaque_path;
    }

    // Collapses the authority to an empty range right after the colon. Handlers that do find an
    // authority overwrite these offsets later.
    void set_null_host() {
        url_.host_kind_ = HostKind::none;
        url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.scheme_end_ + 1;
        url_.path_start_ = url_.scheme_end_ + 1;
        url_.port_ = Url::NONE;
    }

    // Copies base's scheme and, when `authority`, its credentials, host and port.
    void copy_base(bool authority) {
        const Url& b = *base_;
        url_.scheme_end_ = b.scheme_end_;
        url_.scheme_type_ = b.scheme_type_;
        if (!authority) {
            out().assign(b.buffer_, 0, b.scheme_end_ + 1);
            set_null_host();
            return;
        }
        // With no host the copy stops at host_end_, not at path_start_, because finish() may have
        // put "/." between them. That prefix belongs to the base's own path and is added anew if
        // the result needs it.
        const std::uint32_t authority_end =
            b.host_kind_ == HostKind::none ? b.host_end_ : b.path_start_;
        out().assign(b.buffer_, 0, authority_end);
        url_.username_end_ = b.username_end_;
        url_.host_start_ = b.host_start_;
        url_.host_end_ = b.host_end_;
        url_.host_kind_ = b.host_kind_;
        url_.port_ = b.port_;
        url_.path_start_ = authority_end;
    }

    // A view into the base's buffer, without its query and fragment.
    std::string_view base_path() const {
        const Url& b = *base_;
        return std::string_view(b.buffer_).substr(b.path_start_, path_end(b) - b.path_start_);
    }

    // The path runs up to whichever comes first, query, fragment or the end of the buffer; a query
    // precedes a fragment, so it is tested first.
    static std::uint32_t path_end(const Url& u) {
        if (u.query_start_ != Url::NONE) return u.query_start_;
        if (u.fragment_start_ != Url::NONE) return u.fragment_start_;
        return static_cast<std::uint32_t>(u.buffer_.size());
    }

    void append_base_query() {
        const Url& b = *base_;
        if (b.query_start_ == Url::NONE) return;
        const std::uint32_t end = b.fragment_start_ != Url::NONE
                                      ? b.fragment_start_
                                      : static_cast<std::uint32_t>(b.buffer_.size());
        // The copied range starts at the base's '?', so the offset points at the delimiter just as
        // begin_query() leaves it.
        url_.query_start_ = here();
        out().append(b.buffer_, b.query_start_, end - b.query_start_);
    }

    // Drops the last segment together with its slash: "/a/b" becomes "/a", and "/a" becomes empty.
    // An empty path stays as it is.
    void shorten_path() {
        std::string& o = out();
        const std::string_view path = std::string_view(o).substr(url_.path_start_);
        // A file path that is just "/C:" keeps its drive, so ".." cannot climb above it.
        if (is_file() && path.size() == 3 && is_normalized_drive_letter(path.substr(1))) return;
        const std::size_t slash_at = path.rfind('/');
        if (slash_at != std::string_view::npos) o.resize(url_.path_start_ + slash_at);
    }

    State begin_query() {
        // The offset is taken before the '?' is written and so points at it; p_ steps over the
        // same character in the input.
        url_.query_start_ = here();
        out().push_back('?');
        ++p_;
        return State::query;
    }

    State begin_fragment() {
        url_.fragment_start_ = here();
        out().push_back('#');
        ++p_;
        return State::fragment;
    }

    // Expects the buffer to end with "scheme:". An empty host still has its "//", unlike the null
    // host of set_null_host().
    void set_empty_host() {
        out().append("//");
        url_.username_end_ = url_.host_start_ = url_.host_end_ = here();
        url_.host_kind_ = HostKind::empty;
        url_.port_ = Url::NONE;
        url_.path_start_ = here();
    }

    State step(State state) {
        switch (state) {
            case State::no_scheme:
                return no_scheme();
            case State::special_relative_or_authority:
                if (c() == '/' && remaining_starts_with('/')) {
                    p_ += 2;
                    return State::special_authority_ignore_slashes;
                }
                return State::relative;
            case State::path_or_authority:
                if (c() == '/') {
                    ++p_;
                    return State::authority;
                }
                url_.path_start_ = here();
                return State::path;
            case State::relative:
                return relative();
            case State::relative_slash:
                if (special() && (c() == '/' || c() == '\\')) {
                    ++p_;
                    return State::special_authority_ignore_slashes;
                }
                if (c() == '/') {
                    ++p_;
                    return State::authority;
                }
                // A single slash keeps the base's authority and replaces its path. The slash is
                // consumed already, and path() writes one before the first segment.
                copy_base(true);
                return State::path;
            case State::special_authority_slashes:
                if (c() == '/' && remaining_starts_with('/')) p_ += 2;
                return State::special_authority_ignore_slashes;
            case State::special_authority_ignore_slashes:
                while (c() == '/' || c() == '\\') ++p_;
                return State::authority;
            case State::authority:
                return authority();
            case State::host:
                return host();
            case State::port:
                return port();
            case State::file:
                return file();
            case State::file_slash:
                return file_slash();
            case State::file_host:
                return file_host();
            case State::path_start:
                return path_start();
            case State::path:
                return path();
            case State::opaque_path:
                return opaque_path();
            case State::query:
                return query();
            case State::fragment:
                append_percent_encoded(out(), in_.substr(p_), FRAGMENT_SET);
                return State::done;
            case State::done:
            case State::failed:
                break;
        }
        return state;
    }

    State no_scheme() {
        // An opaque path has no segments to resolve against, so such a base accepts nothing but a
        // fragment.
        if (base_ == nullptr || (base_->opaque_path_ && c() != '#')) {
            return failed("missing-scheme-non-relative-URL");
        }
        if (base_->opaque_path_) {
            const Url& b = *base_;
            const std::uint32_t end = b.fragment_start_ != Url::NONE
                                          ? b.fragment_start_
                                          : static_cast<std::uint32_t>(b.buffer_.size());
            // Takes over the whole base, query included, then cuts its fragment off before the new
            // one is written.
            url_ = b;
            url_.buffer_.resize(end);
            url_.fragment_start_ = Url::NONE;
            return begin_fragment();
        }
        if (base_->scheme_type_ != FILE_SCHEME) return State::relative;
        out().assign("file:");
        url_.scheme_end_ = 4;
        url_.scheme_type_ = FILE_SCHEME;
        return State::file;
    }

    State relative() {
        // The scheme has to be in place before special() can decide whether a backslash counts as
        // a slash. The second copy_base() below starts the buffer over with the authority added.
        copy_base(false);
        if (c() == '/' || (special() && c() == '\\')) {
            ++p_;
            return State::relative_slash;
        }
        copy_base(true);
        out().append(base_path());
        // An empty reference gives the base without its fragment; "?q" replaces the query, and
        // "#f" keeps it.
        if (at_end()) {
            append_base_query();
            return State::done;
        }
        if (c() == '?') return begin_query();
        if (c() == '#') {
            append_base_query();
            return begin_fragment();
        }
        // The reference replaces the last segment of the base: with "/a/b" and "c" the path
        // shrinks to "/a", then path() appends "/c".
        shorten_path();
        return State::path;
    }

    State authority() {
        out().append("//");
        const auto& ends = special() ? SPECIAL_SEGMENT_END : SEGMENT_END;
        std::size_t end = p_;
        std::size_t at = std::string_view::npos;
        for (; end < in_.size(); ++end) {
            const char ch = in_[end];
            if (ends[static_cast<unsigned char>(ch)]) break;
            // The last '@' before the end of the authority splits off the host. Earlier ones
            // belong to the credentials, where USERINFO_SET writes them as "%40".
            if (ch == '@') at = end;
        }
        if (at != std::string_view::npos) {
            if (at + 1 == end) return failed("host-missing");
            const std::string_view credentials = in_.substr(p_, at - p_);
            const std::size_t colon = credentials.find(':');
            append_percent_encoded(out(), credentials.substr(0, colon), USERINFO_SET);
            url_.username_end_ = here();
            // The first colon divides name and password, and later ones are encoded into the
            // password. An empty password leaves no colon: "user:@h" is written as "user@h".
            if (colon != std::string_view::npos && colon + 1 < credentials.size()) {
                out().push_back(':');
                append_percent_encoded(out(), credentials.substr(colon + 1), USERINFO_SET);
            }
            if (here() != url_.scheme_end_ + 3) out().push_back('@');
            p_ = at + 1;
        } else {
            url_.username_end_ = here();
        }
        url_.host_start_ = here();
        return State::host;
    }

    State host() {
        bool inside_brackets = false;
        std::size_t end = p_;
        for (; end < in_.size(); ++end) {
            const char ch = in_[end];
            // Colons inside brackets are part of an IPv6 address, so "[::1]:80" splits at the last
            // colon.
            if (ch == ':' && !inside_brackets) break;
            if (ch == '?' || ch == '#' || slash(ch)) break;
            if (ch == '[') inside_brackets = true;
            if (ch == ']') inside_brackets = false;
        }
        const std::string_view text = in_.substr(p_, end - p_);
        const bool port_follows = end < in_.size() && in_[end] == ':';
        if (text.empty()) {
            if (port_follows || special()) return failed("host-missing");
            url_.host_kind_ = HostKind::empty;
        } else {
            auto kind = append_host(text, special(), out());
            if (!kind) return failed(std::move(kind.error()));
            url_.host_kind_ = *kind;
        }
        url_.host_end_ = here();
        // Stops at the delimiter. A colon is stepped over below, while '/', '?' and '#' are left
        // for path_start().
        p_ = end;
        if (port_follows) {
            ++p_;
            return State::port;
        }
        url_.path_start_ = here();
        return State::path_start;
    }

    State port() {
        std::size_t end = p_;
        while (end < in_.size() && is_digit(in_[end])) ++end;
        // The digits must run up to the end or a delimiter, so "80a" fails rather than being cut
        // to 80.
        if (end < in_.size() && !(in_[end] == '?' || in_[end] == '#' || slash(in_[end]))) {
            return failed("port-invalid");
        }
        if (end > p_) {
            std::uint32_t value = 0;
            for (std::size_t i = p_; i < end; ++i) {
                value = value * 10 + static_cast<std::uint32_t>(in_[i] - '0');
                // Testing after each digit keeps value small: at most 65535 * 10 + 9 before the
                // test, which fits 32 bits however long the number is. Leading zeros do no harm,
                // "0080" gives 80.
                if (value > 65535) return failed("port-out-of-range");
            }
            if (static_cast<int>(value) !=
                default_port(static_cast<SchemeType>(url_.scheme_type_))) {
                url_.port_ = value;
                out().push_back(':');
                out() += std::to_string(value);
            }
        }
        p_ = end;
        url_.path_start_ = here();
        return State::path_start;
    }

    State file() {
        url_.scheme_type_ = FILE_SCHEME;
        set_empty_host();
        if (c() == '/' || c() == '\\') {
            ++p_;
            return State::file_slash;
        }
        if (base_ != nullptr && base_->scheme_type_ == FILE_SCHEME) {
            copy_base(true);
            out().append(base_path());
            if (at_end()) {
                append_base_query();
                return State::done;
            }
            if (c() == '?') return begin_query();
            if (c() == '#') {
                append_base_query();
                return begin_fragment();
            }
            // A reference such as "C:/x" brings its own drive and discards the whole base path;
            // another one replaces the last segment.
            if (!starts_with_drive_letter(in_.substr(p_))) {
                shorten_path();
            } else {
                out().resize(url_.path_start_);
            }
        }
        return State::path;
    }

    State file_slash() {
        if (c() == '/' || c() == '\\') {
            ++p_;
            return State::file_host;
        }
        if (base_ != nullptr && base_->scheme_type_ == FILE_SCHEME) {
            const Url& b = *base_;
            // Behind one slash, as in "/x", the host comes from the base while the path is new.
            out().resize(url_.host_start_);
            out().append(b.buffer_, b.host_start_, b.host_end_ - b.host_start_);
            url_.host_end_ = here();
            url_.host_kind_ = b.host_kind_;
            url_.path_start_ = here();
            const std::string_view bp = base_path();
            const std::size_t second = bp.find('/', 1);
            const std::string_view first_segment =
                bp.empty() ? bp
                           : bp.substr(1, second == std::string_view::npos ? bp.npos : second - 1);
            if (!starts_with_drive_letter(in_.substr(p_)) &&
                is_normalized_drive_letter(first_segment)) {
                out().push_back('/');
                out().append(first_segment);
            }
        }
        return State::path;
    }

    State file_host() {
        std::size_t end = p_;
        while (end < in_.size() &&
               !(in_[end] == '/' || in_[end] == '\\' || in_[end] == '?' || in_[end] == '#')) {
            ++end;
        }
        const std::string_view text = in_.substr(p_, end - p_);
        // A drive letter where the host would be ("file://C:/") starts the path.
        if (is_drive_letter(text)) return State::path;
        p_ = end;
        if (!text.empty()) {
            auto kind = append_host(text, true, out());
            if (!kind) return failed(std::move(kind.error()));
            url_.host_kind_ = *kind;
            if (std::string_view(out()).substr(url_.host_start_) == "localhost") {
                out().resize(url_.host_start_);
                url_.host_kind_ = HostKind::empty;
            }
            url_.host_end_ = here();
        }
        url_.path_start_ = here();
        return State::path_start;
    }

    State path_start() {
        // A special URL gets at least "/" as its path: with no slash in the input, path() still
        // runs and writes one. A non-special URL may end here with an empty path.
        if (special()) {
            if (c() == '/' || c() == '\\') ++p_;
            return State::path;
        }
        if (c() == '?') return begin_query();
        if (c() == '#') return begin_fragment();
        if (at_end()) return State::done;
        if (c() == '/') ++p_;
        return State::path;
    }

    State path() {
        std::string& o = out();
        // One round handles one segment. On entry p_ is past the slash that leads it, and the
        // output slash is written here, so callers must not add their own.
        while (true) {
            const auto& ends = special() ? SPECIAL_SEGMENT_END : SEGMENT_END;
            std::size_t end = p_;
            while (end < in_.size() && !ends[static_cast<unsigned char>(in_[end])]) ++end;
            const char terminator = end < in_.size() ? in_[end] : '\0';
            const bool more = end < in_.size() && slash(terminator);
            const std::size_t segment_start = o.size();
            o.push_back('/');
            append_percent_encoded(o, in_.substr(p_, end - p_), PATH_SET);
            // Dot segments are looked for in the encoded output. The view points into the buffer,
            // so it is not read again once the buffer has been resized or extended.
            const std::string_view segment = std::string_view(o).substr(segment_start + 1);
            if (is_double_dot(segment)) {
                o.resize(segment_start);
                shorten_path();
                // A dot segment at the end leaves a trailing slash: "/a/b/.." is cut back to "/a"
                // and becomes "/a/". When more segments follow, the next round writes that slash.
                if (!more) o.push_back('/');
            } else if (is_single_dot(segment)) {
                o.resize(segment_start);
                if (!more) o.push_back('/');
            } else if (is_file() && segment_start == url_.path_start_ && is_drive_letter(segment)) {
                // The segment starts with '/', so the letter is at + 1 and the ':' or '|' at + 2:
                // "C|" becomes "C:".
                o[segment_start + 2] = ':';
            }
            p_ = end;
            // The bounds test is needed beside the character, since terminator is '\0' at the end
            // of input.
            if (terminator == '?' && end < in_.size()) return begin_query();
            if (terminator == '#' && end < in_.size()) return begin_fragment();
            if (!more) return State::done;
            ++p_;
        }
    }

    State opaque_path() {
        std::size_t end = p_;
        while (end < in_.size() && in_[end] != '?' && in_[end] != '#') ++end;
        // A space right before the query or fragment is written "%20", so
        // that it survives when they are taken away.
        const bool space_before = end < in_.size() && end > p_ && in_[end - 1] == ' ';
        // The held-back space is taken off the range here because C0_CONTROL_SET would let it
        // through as it is. For "a:b ?q" this writes "b", then "%20". Earlier spaces stay
        // unencoded.
        append_percent_encoded(out(), in_.substr(p_, end - p_ - (space_before ? 1 : 0)),
                               C0_CONTROL_SET);
        if (space_before) out().append("%20");
        p_ = end;
        if (at_end()) return State::done;
        return c() == '?' ? begin_query() : begin_fragment();
    }

    State query() {
        std::size_t end = in_.find('#', p_);
        if (end == std::string_view::npos) end = in_.size();
        // The special set also encodes the apostrophe. A further '?' is ordinary query text; just
        // '#' ends the query.
        append_percent_encoded(out(), in_.substr(p_, end - p_),
                               special() ? SPECIAL_QUERY_SET : QUERY_SET);
        p_ = end;
        if (at_end()) return State::done;
        return begin_fragment();
    }

    // A path that would read as an authority ("//x") behind a null host is
    // serialised with "/." in front.
    void finish() {
        // With a host, even an empty one, "//" is already written before the path, and an opaque
        // path cannot start with a slash.
        if (url_.host_kind_ != HostKind::none || url_.opaque_path_) return;
        const std::string_view path = std::string_view(out()).substr(url_.path_start_);
        if (path.size() < 2 || path[0] != '/' || path[1] != '/') return;
        out().insert(url_.path_start_, "/.");
        url_.path_start_ += 2;
        if (url_.query_start_ != Url::NONE) url_.query_start_ += 2;
        if (url_.fragment_start_ != Url::NONE) url_.fragment_start_ += 2;
    }
};

// Goes straight to the state machine, without trying the one-pass parser first.
tavrino::Result<Url> parse_address_full(std::string_view input, const Url* base) {
    std::string scratch;
    return Parser(preprocess(input, scratch), base, Url()).run();
}

// The common absolute address in one pass; the state machine for the rest,
// reusing the buffer the one pass sized.
tavrino::Result<Url> parse_address(std::string_view input, const Url* base) {
    Url url;
    if (parse_common_absolute(input, url)) return url;
    std::string scratch;
    // Whatever the failed attempt left in url is discarded by the constructor, except the memory
    // of its buffer. scratch lives until run() has returned, and the resulting Url holds its own
    // text.
    return Parser(preprocess(input, scratch), base, std::move(url)).run();
}

}  // namespace tavrino::url
