#pragma once
// Release versions in the Semantic Versioning 2.0.0 form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavrino::context {

struct ReleaseVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
    std::vector<std::string> build;        // dot-separated identifiers after "+"

    friend bool operator==(const ReleaseVersion&, const ReleaseVersion&) = default;
};

// "1.0.0", "2.1.3-rc.1+build.05"; anything else (a leading "v", a blank, a
// leading zero in a number, an empty identifier, a number beyond 64 bits) is
// an error.
Result<ReleaseVersion> parse_release_version(std::string_view text);

}  // namespace tavrino::context
