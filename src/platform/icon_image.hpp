#pragma once
// An RGBA image: 4 bytes per pixel in R, G, B, A order, top row first.

#include <cstdint>
#include <vector>

namespace tavrino::platform {

struct IconImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const IconImage&, const IconImage&) = default;
};

}  // namespace tavrino::platform
