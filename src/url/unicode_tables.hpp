#pragma once
// Unicode data for domain to ASCII, generated into unicode_tables.cpp by
// tools/unicode/generate_tables.py. Every table is sorted by code point.

#include <cstdint>
#include <span>

namespace tavrino::url::unicode {

// How the IDNA mapping treats the code points from `start` up to the next range.
enum class IdnaKind : std::uint8_t {
    valid = 0,        // kept (deviations included: processing is non-transitional)
    ignored = 1,      // dropped
    disallowed = 2,   // an error
    mapped = 3,       // replaced: payload = offset into idna_mappings() << 5 | length
    shifted = 4,      // replaced by the code point + payload
    alternating = 5,  // even distance from start: replaced by the next code point; odd: kept
};

struct IdnaRange {
    char32_t start;
    std::uint8_t kind;
    std::int32_t payload;
};

// Bits of PropertyRange::value.
inline constexpr std::uint32_t BIDI_MASK = 0x1f;  // index into BidiClass
inline constexpr std::uint32_t JOINING_SHIFT = 5;
inline constexpr std::uint32_t JOINING_MASK = 0x7;  // JoiningType
inline constexpr std::uint32_t MARK_BIT = 0x100;    // General_Category is a mark

enum class BidiClass : std::uint8_t {
    L,
    R,
    AL,
    EN,
    ES,
    ET,
    AN,
    CS,
    NSM,
    BN,
    B,
    S,
    WS,
    ON,
    LRE,
    LRO,
    RLE,
    RLO,
    PDF,
    LRI,
    RLI,
    FSI,
    PDI
};
enum class JoiningType : std::uint8_t { U, L, R, D, T, C };

// Properties of the code points that are valid in a label, from `start` on.
struct PropertyRange {
    char32_t start;
    std::uint32_t value;
};

// Canonical combining class `ccc` for [start, start + length).
struct CombiningRange {
    char32_t start;
    std::uint16_t length;
    std::uint8_t ccc;
};

// One step of canonical decomposition; second is 0 for a singleton.
struct Decomposition {
    char32_t code_point;
    char32_t first;
    char32_t second;
};

// Primary composites, sorted by (first, second).
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

std::span<const IdnaRange> idna_ranges();
std::span<const char32_t> idna_mappings();
std::span<const PropertyRange> property_ranges();
std::span<const CombiningRange> combining_ranges();
std::span<const Decomposition> decompositions();
std::span<const Composition> compositions();

}  // namespace tavrino::url::unicode
