/*
 * Rewrites a string of code points in place to its canonical composed form. The input is first
 * broken down into a work buffer, runs of combining marks there are put in order of class, and one
 * pass then joins code points back onto the last starter while refilling the cleared input string.
 * Hangul syllables go both ways by arithmetic, other code points through tables searched by
 * bisection. The order of the phases matters: sorting needs the full breakdown, and the composing
 * pass relies on sorted marks.
 */
#include "url/normalize.hpp"

#include <algorithm>

#include "url/unicode_tables.hpp"

namespace tavrino::url {
namespace {

constexpr char32_t HANGUL_S_BASE = 0xac00;
constexpr char32_t HANGUL_L_BASE = 0x1100;
constexpr char32_t HANGUL_V_BASE = 0x1161;
constexpr char32_t HANGUL_T_BASE = 0x11a7;
constexpr char32_t HANGUL_L_COUNT = 19;
constexpr char32_t HANGUL_V_COUNT = 21;
constexpr char32_t HANGUL_T_COUNT = 28;
// 21 * 28 = 588 syllables share a leading consonant, and 19 * 588 = 11172 exist. The 28 tails
// count "no tail" as index 0, so HANGUL_T_BASE itself is not a tail.
constexpr char32_t HANGUL_N_COUNT = HANGUL_V_COUNT * HANGUL_T_COUNT;
constexpr char32_t HANGUL_S_COUNT = HANGUL_L_COUNT * HANGUL_N_COUNT;

// Bisection needs the table sorted by code point. Null means that cp has no entry and stands for
// itself.
const unicode::Decomposition* find_decomposition(char32_t cp) {
    const auto table = unicode::decompositions();
    const auto it = std::lower_bound(
        table.begin(), table.end(), cp,
        [](const unicode::Decomposition& d, char32_t value) { return d.code_point < value; });
    return it != table.end() && it->code_point == cp ? &*it : nullptr;
}

void decompose(char32_t cp, std::u32string& out) {
    if (cp >= HANGUL_S_BASE && cp < HANGUL_S_BASE + HANGUL_S_COUNT) {
        // U+AC01 has index 1, which gives U+1100, U+1161 and, as 1 % 28 is not 0, the tail U+11A8.
        const char32_t index = cp - HANGUL_S_BASE;
        out.push_back(HANGUL_L_BASE + index / HANGUL_N_COUNT);
        out.push_back(HANGUL_V_BASE + (index % HANGUL_N_COUNT) / HANGUL_T_COUNT);
        if (index % HANGUL_T_COUNT != 0) out.push_back(HANGUL_T_BASE + index % HANGUL_T_COUNT);
        return;
    }
    const unicode::Decomposition* d = find_decomposition(cp);
    if (d == nullptr) {
        out.push_back(cp);
        return;
    }
    // The parts may have entries of their own, so both are broken down again. A second part of 0
    // marks a mapping to a single code point.
    decompose(d->first, out);
    if (d->second != 0) decompose(d->second, out);
}

// Returns 0 when the two do not combine.
char32_t compose_pair(char32_t first, char32_t second) {
    if (first >= HANGUL_L_BASE && first < HANGUL_L_BASE + HANGUL_L_COUNT &&
        second >= HANGUL_V_BASE && second < HANGUL_V_BASE + HANGUL_V_COUNT) {
        return HANGUL_S_BASE +
               ((first - HANGUL_L_BASE) * HANGUL_V_COUNT + (second - HANGUL_V_BASE)) *
                   HANGUL_T_COUNT;
    }
    // A tail joins a syllable that has none yet, which is one whose index is a multiple of 28.
    if (first >= HANGUL_S_BASE && first < HANGUL_S_BASE + HANGUL_S_COUNT &&
        (first - HANGUL_S_BASE) % HANGUL_T_COUNT == 0 && second > HANGUL_T_BASE &&
        second < HANGUL_T_BASE + HANGUL_T_COUNT) {
        return first + (second - HANGUL_T_BASE);
    }
    const auto table = unicode::compositions();
    const auto it = std::lower_bound(
        table.begin(), table.end(), std::pair{first, second},
        [](const unicode::Composition& c, std::pair<char32_t, char32_t> v) {
            return c.first < v.first || (c.first == v.first && c.second < v.second);
        });
    if (it != table.end() && it->first == first && it->second == second) return it->composite;
    return 0;
}

}  // namespace

std::uint8_t combining_class(char32_t cp) {
    if (cp < 0x300) return 0;
    const auto table = unicode::combining_ranges();
    auto it = std::upper_bound(
        table.begin(), table.end(), cp,
        [](char32_t value, const unicode::CombiningRange& r) { return value < r.start; });
    if (it == table.begin()) return 0;
    // The range before the first one that starts after cp is the candidate; cp may still lie in
    // the gap behind it.
    --it;
    return cp < it->start + it->length ? it->ccc : 0;
}

void to_nfc(std::u32string& text) {
    std::u32string work;
    work.reserve(text.size() + 8);
    for (const char32_t cp : text) decompose(cp, work);

    // Canonical ordering: a stable sort of each run of non-starters by class.
    for (std::size_t i = 0; i < work.size();) {
        if (combining_class(work[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < work.size() && combining_class(work[end]) != 0) ++end;
        // Marks of equal class must keep their order, since swapping them would change the text's
        // meaning.
        std::stable_sort(
            work.begin() + static_cast<std::ptrdiff_t>(i),
            work.begin() + static_cast<std::ptrdiff_t>(end),
            [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        i = end;
    }

    // Canonical composition.
    text.clear();
    std::size_t starter = std::u32string::npos;
    int last_class = -1;
    for (const char32_t cp : work) {
        const int cls = combining_class(cp);
        if (starter != std::u32string::npos) {
            // A mark is cut off from the starter when a kept mark between them has the same or a
            // higher class. A last_class of -1 means nothing stands between.
            const bool blocked = last_class != -1 && last_class >= cls;
            const bool adjacent = last_class == -1;
            if ((adjacent || !blocked) && (adjacent || last_class < cls)) {
                const char32_t composite = compose_pair(text[starter], cp);
                if (composite != 0) {
                    text[starter] = composite;
                    // The absorbed code point leaves last_class alone, because it no longer stands
                    // between the starter and what follows.
                    continue;
                }
            }
        }
        if (cls == 0) {
            starter = text.size();
            last_class = -1;
        } else {
            last_class = cls;
        }
        text.push_back(cp);
    }
}

}  // namespace tavrino::url
