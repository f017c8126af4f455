// The program's icon as the platform reads it: on Linux from the image built
// into the binary, on Windows from this test's own icon resource (it links
// the program's resources) and from icons made here.
#include "platform/executable_icon.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/executable_icon.hpp"
#include "platform/windows/handles.hpp"
#endif

namespace tavrino::platform {
namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba pixel(const IconImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Within a small distance of the artwork's colour: scaling the drawing down
// may move a channel by a step or two.
void expect_colour(const IconImage& image, std::uint32_t x, std::uint32_t y, Rgba want) {
    const Rgba got = pixel(image, x, y);
    const std::string where = "pixel " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_LE(std::abs(got.r - want.r), 3) << where;
    EXPECT_LE(std::abs(got.g - want.g), 3) << where;
    EXPECT_LE(std::abs(got.b - want.b), 3) << where;
    EXPECT_EQ(got.a, want.a) << where;
}

constexpr Rgba BLUE{0x12, 0x57, 0xB0, 0xFF};
constexpr Rgba WHITE{0xFF, 0xFF, 0xFF, 0xFF};

TEST(ExecutableIcon, IsTheArtworksThirtyTwoPixelImageInRgbaTopRowFirst) {
    const auto icon = load_executable_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 4096u);
    // A blue rounded square with a white "T": the bar at the top, the stem
    // below it, transparent corners. Blue pixels tell red from blue, the bar
    // tells the top row from the bottom one.
    EXPECT_EQ(pixel(*icon, 0, 0).a, 0);
    EXPECT_EQ(pixel(*icon, 31, 31).a, 0);
    expect_colour(*icon, 8, 10, WHITE);
    expect_colour(*icon, 16, 22, WHITE);
    expect_colour(*icon, 8, 22, BLUE);
    expect_colour(*icon, 5, 26, BLUE);
    expect_colour(*icon, 26, 4, BLUE);
}

#ifdef _WIN32
using windows::load_module_icon;
using windows::read_icon_image;
using windows::unique_hbitmap;
using windows::unique_hicon;

TEST(ExecutableIcon, MetricsOfZeroOrBelowGiveThirtyTwoPixels) {
    EXPECT_EQ(windows::icon_side(0), 32u);
    EXPECT_EQ(windows::icon_side(-5), 32u);
    EXPECT_EQ(windows::icon_side(48), 48u);
    // Width and height apart: the system scales the group's image to fit.
    const auto icon = load_module_icon(::GetModuleHandleW(nullptr), windows::icon_side(0), 48);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 48u);
    EXPECT_EQ(icon->rgba.size(), 32u * 48u * 4u);
}

TEST(ExecutableIcon, AModuleWithoutTheIconGroupOrNoModuleGivesNothing) {
    // A module made only of data that carries no resources at all.
    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const windows::unique_hmodule bare(
        ::LoadLibraryExW((std::wstring(system) + L"\\version.dll").c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(bare);
    ASSERT_EQ(::FindResourceW(bare.get(), MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14)), nullptr);
    EXPECT_EQ(load_module_icon(bare.get(), 32, 32), std::nullopt);
    EXPECT_EQ(load_module_icon(nullptr, 32, 32), std::nullopt);
}

// A 2 x 2 icon from 32-bit top-down colour pixels (blue, green, red, alpha)
// and a 1-bit mask whose rows are padded to 16 bits.
unique_hicon make_icon(const std::uint8_t (&bgra)[16], std::uint8_t mask_row0,
                       std::uint8_t mask_row1) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const unique_hbitmap colour(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_TRUE(colour && bits != nullptr);
    if (bits != nullptr) std::memcpy(bits, bgra, sizeof bgra);
    const std::uint8_t mask_bits[4] = {mask_row0, 0, mask_row1, 0};
    const unique_hbitmap mask(::CreateBitmap(2, 2, 1, 1, mask_bits));
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmMask = static_cast<HBITMAP>(mask.get());
    parts.hbmColor = static_cast<HBITMAP>(colour.get());
    return unique_hicon(::CreateIconIndirect(&parts));
}

TEST(ExecutableIcon, OwnAlphaIsKeptAndTheMaskIgnored) {
    // Alpha 0x80, 0, 0xFF, 0x01; a mask that would say "all transparent".
    const std::uint8_t bgra[16] = {1, 2, 3, 0x80, 4, 5, 6, 0, 7, 8, 9, 0xFF, 10, 11, 12, 1};
    const unique_hicon icon = make_icon(bgra, 0xC0, 0xC0);
    ASSERT_TRUE(icon);
    const auto image = read_icon_image(icon.get(), 2, 2);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->rgba,
              (std::vector<std::uint8_t>{3, 2, 1, 0x80, 6, 5, 4, 0, 9, 8, 7, 0xFF, 12, 11, 10, 1}));
}

TEST(ExecutableIcon, WithoutAlphaTheMaskDecides) {
    // Mask bits, top row first: 1 0 / 0 1 (1: transparent).
    const std::uint8_t bgra[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    const unique_hicon icon = make_icon(bgra, 0x80, 0x40);
    ASSERT_TRUE(icon);
    const auto image = read_icon_image(icon.get(), 2, 2);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->rgba,
              (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 0xFF, 9, 8, 7, 0xFF, 12, 11, 10, 0}));
}

TEST(ExecutableIcon, MonochromeIconsAndPartReadsGiveNothing) {
    // A monochrome icon: AND and XOR masks in one bitmap twice as high, no
    // colour bitmap.
    const std::uint8_t planes[8] = {0, 0, 0, 0, 0xC0, 0, 0xC0, 0};
    const unique_hbitmap mask(::CreateBitmap(2, 4, 1, 1, planes));
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmMask = static_cast<HBITMAP>(mask.get());
    const unique_hicon monochrome(::CreateIconIndirect(&parts));
    ASSERT_TRUE(monochrome);
    EXPECT_EQ(read_icon_image(monochrome.get(), 2, 2), std::nullopt);

    // Asking for more rows than the bitmap has: GetDIBits copies only some.
    const std::uint8_t bgra[16] = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF};
    const unique_hicon small = make_icon(bgra, 0, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(read_icon_image(small.get(), 2, 8), std::nullopt);
}
#endif

}  // namespace
}  // namespace tavrino::platform
