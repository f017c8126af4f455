#include "platform/executable_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/linux/gobject_ptr.hpp"

namespace tavrino::platform {
namespace {

// The 32-pixel PNG image of the program's icon, the size windows' icons have
// here; generated from src/main/resources/icon/32.png by the build.
constexpr std::uint8_t ICON_PNG[] = {
#include "executable_icon_png.inc"
};

// The loader decodes everything it was given only when it is closed; closing
// it on every path also keeps it from complaining when it goes.
gtk::GObjectPtr<GdkPixbuf> decode_png(const std::uint8_t* data, std::size_t size) {
    const gtk::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return {};
    const bool written = gdk_pixbuf_loader_write(loader.get(), data, size, nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's
    if (!written || !closed || decoded == nullptr) return {};
    // A copy of our own with an alpha channel, whatever the file had.
    return gtk::GObjectPtr<GdkPixbuf>(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
}

}  // namespace

std::optional<IconImage> load_executable_icon() {
    const auto pixbuf = decode_png(ICON_PNG, sizeof ICON_PNG);
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
        return std::nullopt;
    }
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    if (width <= 0 || height <= 0 || stride < width * 4) return std::nullopt;

    IconImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    const std::size_t row = std::size_t{image.width} * 4;
    image.rgba.resize(row * image.height);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    for (std::size_t y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + y * row, pixels + y * static_cast<std::size_t>(stride),
                    row);
    }
    return image;
}

}  // namespace tavrino::platform
