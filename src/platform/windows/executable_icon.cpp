#include "platform/windows/executable_icon.hpp"

#include <oleauto.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/executable_icon.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrino::platform::windows {
namespace {

constexpr HRESULT NOT_SUPPORTED = static_cast<HRESULT>(0x80070032);        // ERROR_NOT_SUPPORTED
constexpr HRESULT UNSPECIFIED_FAILURE = static_cast<HRESULT>(0x80004005);  // E_FAIL

inline void release_error_info(IErrorInfo* info) noexcept {
    info->Release();
}
using unique_error_info = UniqueResource<IErrorInfo*, release_error_info>;

// Why the icon could not be read: a failure code (0: none) and, for the
// errors that carry a text, the error information the system keeps for it.
// Nothing reads it; it only has to be made and released.
struct IconError {
    HRESULT code = 0;
    unique_error_info info;
};

template <class T>
using IconResult = std::expected<T, IconError>;

// The calling thread's last error as a failure code: negative values are
// failure codes already, positive ones are Win32 errors.
IconError error_from_last_error() {
    const DWORD last = ::GetLastError();
    IconError error;
    if (static_cast<std::int32_t>(last) < 0) {
        error.code = static_cast<HRESULT>(last);
    } else if (last != 0) {
        error.code = static_cast<HRESULT>(0x80070000U + (last & 0xFFFFU));
    }
    return error;
}

using RoOriginateErrorWFn = BOOL(WINAPI*)(HRESULT error, UINT length, PCWSTR message);

// RoOriginateErrorW exists from Windows 8 on; without it the error keeps
// only its code. Wine (8) exports it as a stub that ends the process when it
// is called, so there it counts as missing; Wine's ntdll is told apart by its
// export wine_get_version.
RoOriginateErrorWFn ro_originate_error() {
    static const RoOriginateErrorWFn function = []() -> RoOriginateErrorWFn {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
            return nullptr;
        }
        HMODULE combase = ::GetModuleHandleW(L"combase.dll");
        if (combase == nullptr) combase = ::LoadLibraryW(L"combase.dll");
        return combase == nullptr ? nullptr
                                  : reinterpret_cast<RoOriginateErrorWFn>(reinterpret_cast<void*>(
                                        ::GetProcAddress(combase, "RoOriginateErrorW")));
    }();
    return function;
}

// An error with a text: registered with the system together with its code,
// and the error information that this sets taken back into the error.
IconError error_with_text(HRESULT code, const std::string& text) {
    IconError error;
    error.code = code;
    const std::wstring wide = to_wide(text);
    if (const auto originate = ro_originate_error()) {
        originate(code, static_cast<UINT>(wide.size()), wide.c_str());
    }
    IErrorInfo* info = nullptr;
    if (::GetErrorInfo(0, &info) == S_OK) error.info.reset(info);
    return error;
}

// GetIconInfo may give INVALID_HANDLE_VALUE as well as null for "no bitmap".
unique_hbitmap own_bitmap(HBITMAP bitmap) {
    return unique_hbitmap(bitmap == INVALID_HANDLE_VALUE ? nullptr : bitmap);
}

// The bitmap's pixels as a 32-bit top-down DIB: blue, green, red, fourth
// byte; top row first.
IconResult<std::vector<std::uint8_t>> read_bitmap_rgba(HBITMAP bitmap, std::uint32_t width,
                                                       std::uint32_t height) {
    const std::uint64_t size = std::uint64_t{width} * height * 4;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);

    BITMAPINFO info{};  // the colour-table entry stays zero
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    const unique_hdc dc(::CreateCompatibleDC(nullptr));
    const int rows = ::GetDIBits(dc.get(), bitmap, 0, height, buffer.data(), &info, DIB_RGB_COLORS);
    if (rows >= 0 && static_cast<std::uint32_t>(rows) == height) return buffer;

    const std::string text = "GetDIBits copied " + std::to_string(rows) + " of " +
                             std::to_string(height) + " scan lines";
    IconError error = error_from_last_error();
    if (error.code == 0) error = error_with_text(UNSPECIFIED_FAILURE, text);
    return std::unexpected(std::move(error));
}

bool carries_no_alpha(const std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

// Alpha from the AND mask: black (0) is opaque, anything else transparent.
void apply_mask(std::vector<std::uint8_t>& colour, const std::vector<std::uint8_t>& mask) {
    const std::size_t pixels = std::min(colour.size(), mask.size()) / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        colour[i * 4 + 3] = mask[i * 4] == 0 ? 0xFF : 0x00;
    }
}

void blue_green_red_to_rgba(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

IconResult<IconImage> icon_image(HICON icon, std::uint32_t width, std::uint32_t height) {
    ICONINFO parts{};
    if (!::GetIconInfo(icon, &parts)) return std::unexpected(error_from_last_error());
    // Released before the caller destroys the icon, on every path.
    const unique_hbitmap mask = own_bitmap(parts.hbmMask);
    const unique_hbitmap colour_bitmap = own_bitmap(parts.hbmColor);
    if (!colour_bitmap) {
        return std::unexpected(
            error_with_text(NOT_SUPPORTED, "monochrome icons are not supported"));
    }

    auto colour = read_bitmap_rgba(parts.hbmColor, width, height);
    if (!colour) return std::unexpected(std::move(colour.error()));
    if (carries_no_alpha(*colour)) {
        // Read even when there is no mask bitmap: the read then fails.
        auto mask_pixels = read_bitmap_rgba(parts.hbmMask, width, height);
        if (!mask_pixels) return std::unexpected(std::move(mask_pixels.error()));
        apply_mask(*colour, *mask_pixels);
    }
    blue_green_red_to_rgba(*colour);
    return IconImage{std::move(*colour), width, height};
}

}  // namespace

std::optional<IconImage> read_icon_image(HICON icon, std::uint32_t width, std::uint32_t height) {
    auto image = icon_image(icon, width, height);
    if (!image) return std::nullopt;  // the error is dropped here
    return std::move(*image);
}

std::optional<IconImage> load_module_icon(HMODULE module, std::uint32_t width,
                                          std::uint32_t height) {
    if (module == nullptr) {
        [[maybe_unused]] const IconError dropped = error_from_last_error();
        return std::nullopt;
    }
    HANDLE loaded =
        ::LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_RESOURCE_ID), IMAGE_ICON,
                     static_cast<int>(width), static_cast<int>(height), LR_DEFAULTCOLOR);
    if (loaded == nullptr || loaded == INVALID_HANDLE_VALUE) {
        [[maybe_unused]] const IconError dropped = error_from_last_error();
        return std::nullopt;
    }
    const unique_hicon icon(static_cast<HICON>(loaded));
    return read_icon_image(icon.get(), width, height);
}

}  // namespace tavrino::platform::windows

namespace tavrino::platform {

std::optional<IconImage> load_executable_icon() {
    const std::uint32_t width = windows::icon_side(::GetSystemMetrics(SM_CXICON));
    const std::uint32_t height = windows::icon_side(::GetSystemMetrics(SM_CYICON));
    return windows::load_module_icon(::GetModuleHandleW(nullptr), width, height);
}

}  // namespace tavrino::platform
