/*
 * Turns a checked RGBA image into a system icon by way of a colour bitmap and a mask; a bad image
 * or a failed system call comes back as an error text.
 */
#include "platform/windows/window_icon.hpp"

#include <cstring>
#include <vector>

#include "platform/windows/system_error.hpp"

namespace tavrino::platform::windows {

Result<unique_hicon> create_window_icon(const IconImage& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    // The 1024 limit keeps the later casts and products small: at most 1024 * 1024 * 4 = 4,194,304
    // bytes of pixels.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024 ||
        image.rgba.size() != pixels * 4) {
        return fail("the window icon is not a whole RGBA image");
    }
    const LONG width = static_cast<LONG>(image.width);
    const LONG height = static_cast<LONG>(image.height);

    // A top-down 32-bit DIB with straight alpha, the layout icons take.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first, so the copy below need not flip rows.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const unique_hbitmap colour(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr)
        return fail("cannot make the window icon: " + describe_last_error());
    auto* out = static_cast<std::uint8_t*>(bits);
    // Red and blue trade places, since the bitmap stores blue first: 10, 20, 30, 255 becomes 30,
    // 20, 10, 255. Rows of 32-bit pixels have no padding, so one index runs through the whole
    // image.
    for (std::size_t i = 0; i < pixels; ++i) {
        out[i * 4 + 0] = image.rgba[i * 4 + 2];
        out[i * 4 + 1] = image.rgba[i * 4 + 1];
        out[i * 4 + 2] = image.rgba[i * 4 + 0];
        out[i * 4 + 3] = image.rgba[i * 4 + 3];
    }

    // The alpha channel decides; an all-zero mask leaves it alone. Mask rows
    // are padded to 16 bits.
    const std::vector<std::uint8_t> mask_bits(
        static_cast<std::size_t>((width + 15) / 16 * 2) * static_cast<std::size_t>(height), 0);
    // For a width of 17, each mask row takes (17 + 15) / 16 * 2 = 4 bytes.
    const unique_hbitmap mask(::CreateBitmap(width, height, 1, 1, mask_bits.data()));
    if (!mask) return fail("cannot make the window icon: " + describe_last_error());

    ICONINFO icon_info{};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = static_cast<HBITMAP>(mask.get());
    icon_info.hbmColor = static_cast<HBITMAP>(colour.get());
    // The system copies both bitmaps into the icon, so the local ones need not outlive this call.
    unique_hicon icon(::CreateIconIndirect(&icon_info));
    if (!icon) return fail("cannot make the window icon: " + describe_last_error());
    return icon;
}

}  // namespace tavrino::platform::windows
