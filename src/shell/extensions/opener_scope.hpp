#pragma once
// The opener's scopes: which addresses and paths its page commands may open,
// and with which programs.
//
// A scope entry is a JSON object. {"url": PATTERN} covers addresses,
// {"path": PATTERN} covers file-system paths; either may name the programs
// that what it covers may be opened with, in "with" (one name or a list of
// names). Without "with" an entry allows the system's default handler only.
// A target is allowed when an allow entry covers it and no deny entry does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/access_rules.hpp"

namespace tavrino::shell {

// The scope entries that come with a command: those of each grant's scope
// set, in grant order, then the extension's own.
context::ScopeEntries opener_scope(const context::CapabilityResolution& resolution,
                                   const std::vector<context::CommandGrant>& grants);

// An address pattern against a whole serialised address: "*" stands for any
// run of characters, "?" for one.
bool address_pattern_matches(std::string_view pattern, std::string_view address);

// A path pattern against a path, both in the generic form ("/" between
// components), component by component: "*" stands for any run of characters
// within a component and "?" for one, a component "**" for any number of
// components. With `literal_leading_dot` a component that begins with "."
// is matched only by a pattern component that begins with a literal ".",
// and "**" covers no such component.
bool path_pattern_matches(std::string_view pattern, std::string_view path,
                          bool literal_leading_dot);

enum class ScopeKind : std::uint8_t { address, path };

enum class ScopeVerdict : std::uint8_t {
    allowed,
    refused,          // a deny entry covers the target, or no allow entry does
    program_refused,  // allowed, but no covering allow entry names the program
};

// The verdict on `target` (an address, or a path in the generic form) with
// `program` (none: the default handler), under the entries of one kind.
// Paths and path patterns are compared as the system compares file names
// (without regard to case on Windows). `literal_leading_dot` applies to the
// allow entries: a deny entry covers a hidden name whatever it says.
ScopeVerdict check_scope(const context::ScopeEntries& scope, ScopeKind kind,
                         std::string_view target, const std::optional<std::string>& program,
                         bool literal_leading_dot);

}  // namespace tavrino::shell
