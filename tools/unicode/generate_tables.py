#!/usr/bin/env python3
"""Generates src/url/unicode_tables.cpp, the Unicode data the domain-to-ASCII
code needs, as compact constexpr range tables.

Inputs (Unicode 16.0 unless noted):
  IdnaMappingTable.txt, DerivedBidiClass.txt, DerivedJoiningType.txt,
  DerivedCombiningClass.txt, DerivedGeneralCategory.txt  (--unicode-dir)
  UnicodeData.txt and DerivedNormalizationProps.txt       (--ucd-dir, Debian's
  unicode-data package) for the canonical decompositions and compositions.

Usage:
  tools/unicode/generate_tables.py --unicode-dir tests/data/unicode \
      --ucd-dir /usr/share/unicode --out src/url/unicode_tables.cpp
"""

import argparse
import os
import re

MAX_CP = 0x110000

# Kinds of the IDNA mapping table as the C++ side numbers them.
# ALTERNATING: capital/small pairs, even offsets from the start map to the next
# code point and odd offsets are valid.
VALID, IGNORED, DISALLOWED, MAPPED, SHIFTED, ALTERNATING = 0, 1, 2, 3, 4, 5

BIDI_CLASSES = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
                "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
BIDI_LONG = {
    "Left_To_Right": "L", "Right_To_Left": "R", "Arabic_Letter": "AL", "European_Number": "EN",
    "European_Separator": "ES", "European_Terminator": "ET", "Arabic_Number": "AN",
    "Common_Separator": "CS", "Nonspacing_Mark": "NSM", "Boundary_Neutral": "BN",
    "Paragraph_Separator": "B", "Segment_Separator": "S", "White_Space": "WS",
    "Other_Neutral": "ON",
}
JOINING_TYPES = {"U": 0, "L": 1, "R": 2, "D": 3, "T": 4, "C": 5}


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            body = line.split("#", 1)[0].strip()
            if body:
                yield [field.strip() for field in body.split(";")]


def code_range(text):
    if ".." in text:
        first, last = text.split("..")
        return int(first, 16), int(last, 16)
    return int(text, 16), int(text, 16)


def read_idna(path):
    kinds = [DISALLOWED] * MAX_CP
    maps = {}
    for fields in data_lines(path):
        first, last = code_range(fields[0])
        status = fields[1]
        for cp in range(first, last + 1):
            if status in ("valid", "deviation"):  # non-transitional: deviations stay
                kinds[cp] = VALID
            elif status == "ignored":
                kinds[cp] = IGNORED
            elif status == "mapped":
                kinds[cp] = MAPPED
                maps[cp] = [int(x, 16) for x in fields[2].split()]
            elif status == "disallowed":
                kinds[cp] = DISALLOWED
            else:
                raise SystemExit(f"unknown IDNA status {status}")
    return kinds, maps


def idna_ranges(kinds, maps):
    """Ranges of equal behaviour. A run of code points each mapped to the single
    code point at a constant distance becomes one SHIFTED range."""
    out = []  # (start, kind, payload)
    pool = []
    pool_index = {}
    cp = 0
    while cp < MAX_CP:
        kind = kinds[cp]
        if kind == MAPPED and maps[cp] == [cp + 1] and cp + 1 < MAX_CP and kinds[cp + 1] == VALID:
            end = cp
            while end + 1 < MAX_CP and kinds[end] == MAPPED and maps[end] == [end + 1] \
                    and kinds[end + 1] == VALID:
                end += 2
            if end - cp >= 4:
                out.append((cp, ALTERNATING, 0))
                cp = end
                continue
        if kind == MAPPED and len(maps[cp]) == 1:
            delta = maps[cp][0] - cp
            end = cp + 1
            while end < MAX_CP and kinds[end] == MAPPED and len(maps[end]) == 1 \
                    and maps[end][0] - end == delta:
                end += 1
            if end - cp > 1:
                out.append((cp, SHIFTED, delta))
                cp = end
                continue
        if kind == MAPPED:
            seq = tuple(maps[cp])
            if seq not in pool_index:
                pool_index[seq] = len(pool)
                pool.extend(seq)
            end = cp + 1
            while end < MAX_CP and kinds[end] == MAPPED and tuple(maps[end]) == seq:
                end += 1
            out.append((cp, MAPPED, (pool_index[seq] << 5) | len(seq)))
            cp = end
            continue
        end = cp + 1
        while end < MAX_CP and kinds[end] == kind:
            end += 1
        out.append((cp, kind, 0))
        cp = end
    for _, _, payload in out:
        assert -(1 << 31) <= payload < (1 << 31)
    assert len(pool) < (1 << 26)
    return out, pool


def read_bidi(path):
    classes = ["L"] * MAX_CP
    missing = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"#\s*@missing:\s*([0-9A-F.]+)\s*;\s*(\w+)", line)
            if m:
                missing.append((code_range(m.group(1)), BIDI_LONG[m.group(2)]))
    for (first, last), value in missing:
        for cp in range(first, last + 1):
            classes[cp] = value
    for fields in data_lines(path):
        first, last = code_range(fields[0])
        for cp in range(first, last + 1):
            classes[cp] = fields[1]
    return classes


def read_simple(path, default):
    values = [default] * MAX_CP
    for fields in data_lines(path):
        first, last = code_range(fields[0])
        for cp in range(first, last + 1):
            values[cp] = fields[1]
    return values


def property_ranges(kinds, bidi, joining, category):
    """One table of (bidi class, joining type, is-mark) for the code points that
    can appear in a label after mapping; the others take their neighbour's value."""
    values = [None] * MAX_CP
    for cp in range(MAX_CP):
        if kinds[cp] == VALID:
            mark = 1 if category[cp] in ("Mn", "Mc", "Me") else 0
            values[cp] = BIDI_CLASSES.index(bidi[cp]) | (JOINING_TYPES[joining[cp]] << 5) | (mark << 8)
    out = []
    current = None
    for cp in range(MAX_CP):
        v = values[cp]
        if v is None or v == current:
            continue
        out.append((cp, v))
        current = v
    if not out or out[0][0] != 0:
        out.insert(0, (0, out[0][1] if out else 0))
    return out


def read_ccc(path):
    ccc = [0] * MAX_CP
    for fields in data_lines(path):
        first, last = code_range(fields[0])
        for cp in range(first, last + 1):
            ccc[cp] = int(fields[1])
    out = []
    cp = 0
    while cp < MAX_CP:
        if ccc[cp] == 0:
            cp += 1
            continue
        end = cp + 1
        while end < MAX_CP and ccc[end] == ccc[cp] and end - cp < 0xffff:
            end += 1
        out.append((cp, end - cp, ccc[cp]))
        cp = end
    return out


def read_decompositions(ucd_dir):
    decomp = {}
    with open(os.path.join(ucd_dir, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp = int(fields[0], 16)
            d = fields[5].strip()
            if d and not d.startswith("<"):
                parts = [int(x, 16) for x in d.split()]
                assert len(parts) in (1, 2)
                decomp[cp] = parts
    exclusions = set()
    for fields in data_lines(os.path.join(ucd_dir, "DerivedNormalizationProps.txt")):
        if fields[1] == "Full_Composition_Exclusion":
            first, last = code_range(fields[0])
            exclusions.update(range(first, last + 1))
    compositions = sorted((parts[0], parts[1], cp) for cp, parts in decomp.items()
                          if len(parts) == 2 and cp not in exclusions)
    return sorted(decomp.items()), compositions


def hex_list(values, per_line=12, width=0):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--unicode-dir", required=True)
    ap.add_argument("--ucd-dir", default="/usr/share/unicode")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    u = args.unicode_dir

    kinds, maps = read_idna(os.path.join(u, "IdnaMappingTable.txt"))
    idna, pool = idna_ranges(kinds, maps)
    bidi = read_bidi(os.path.join(u, "DerivedBidiClass.txt"))
    joining = read_simple(os.path.join(u, "DerivedJoiningType.txt"), "U")
    category = read_simple(os.path.join(u, "DerivedGeneralCategory.txt"), "Cn")
    props = property_ranges(kinds, bidi, joining, category)
    ccc = read_ccc(os.path.join(u, "DerivedCombiningClass.txt"))
    decomp, comps = read_decompositions(args.ucd_dir)

    out = []
    out.append("// Generated by tools/unicode/generate_tables.py; do not edit.")
    out.append("// IDNA mapping, bidi, joining, category and combining classes: Unicode 16.0.")
    out.append("// Canonical decompositions and compositions: the system's Unicode data files.")
    out.append("// clang-format off")
    out.append('#include "url/unicode_tables.hpp"')
    out.append("")
    out.append("namespace tavrino::url::unicode {")
    out.append("")
    out.append(f"constexpr IdnaRange IDNA_RANGES[{len(idna)}] = {{")
    out.append(hex_list([f"{{0x{s:X},{k},{p}}}" for s, k, p in idna], 8))
    out.append("};")
    out.append(f"constexpr char32_t IDNA_MAPPINGS[{len(pool)}] = {{")
    out.append(hex_list([f"0x{c:X}" for c in pool], 12))
    out.append("};")
    out.append(f"constexpr PropertyRange PROPERTY_RANGES[{len(props)}] = {{")
    out.append(hex_list([f"{{0x{s:X},0x{v:X}}}" for s, v in props], 8))
    out.append("};")
    out.append(f"constexpr CombiningRange COMBINING_RANGES[{len(ccc)}] = {{")
    out.append(hex_list([f"{{0x{s:X},{n},{c}}}" for s, n, c in ccc], 8))
    out.append("};")
    out.append(f"constexpr Decomposition DECOMPOSITIONS[{len(decomp)}] = {{")
    out.append(hex_list([f"{{0x{cp:X},0x{p[0]:X},0x{(p[1] if len(p) > 1 else 0):X}}}"
                         for cp, p in decomp], 6))
    out.append("};")
    out.append(f"constexpr Composition COMPOSITIONS[{len(comps)}] = {{")
    out.append(hex_list([f"{{0x{a:X},0x{b:X},0x{c:X}}}" for a, b, c in comps], 6))
    out.append("};")
    out.append("")
    out.append("std::span<const IdnaRange> idna_ranges() { return IDNA_RANGES; }")
    out.append("std::span<const char32_t> idna_mappings() { return IDNA_MAPPINGS; }")
    out.append("std::span<const PropertyRange> property_ranges() { return PROPERTY_RANGES; }")
    out.append("std::span<const CombiningRange> combining_ranges() { return COMBINING_RANGES; }")
    out.append("std::span<const Decomposition> decompositions() { return DECOMPOSITIONS; }")
    out.append("std::span<const Composition> compositions() { return COMPOSITIONS; }")
    out.append("")
    out.append("}  // namespace tavrino::url::unicode")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print(f"idna {len(idna)} ranges, {len(pool)} mapped code points; properties {len(props)}; "
          f"ccc {len(ccc)}; decompositions {len(decomp)}; compositions {len(comps)}")


if __name__ == "__main__":
    main()
