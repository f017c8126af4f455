/*
 * Ties each kind of Win32 object to the call that frees it, fixed in the owner's type through the
 * template argument of UniqueResource. The wrappers give those calls one noexcept shape and drop
 * their results, so a failed release goes unreported. An owner must only be given an object that
 * its own release call fits.
 */
#pragma once
// Owners of the Win32 objects this build holds; each releases its object on
// every path.

#include <windows.h>

#include "base/unique_resource.hpp"

namespace tavrino::platform::windows {

namespace release {
inline void close_handle(HANDLE h) noexcept {
    ::CloseHandle(h);
}
inline void destroy_window(HWND h) noexcept {
    ::DestroyWindow(h);
}
inline void destroy_icon(HICON h) noexcept {
    ::DestroyIcon(h);
}
// For contexts from CreateCompatibleDC or CreateDC; one from GetDC goes back through ReleaseDC
// instead.
inline void delete_dc(HDC h) noexcept {
    ::DeleteDC(h);
}
inline void delete_object(HGDIOBJ h) noexcept {
    ::DeleteObject(h);
}
inline void free_library(HMODULE h) noexcept {
    ::FreeLibrary(h);
}
inline void close_key(HKEY h) noexcept {
    ::RegCloseKey(h);
}
inline void co_task_mem_free(wchar_t* p) noexcept {
    ::CoTaskMemFree(p);
}
inline void local_free(wchar_t* p) noexcept {
    ::LocalFree(p);
}
}  // namespace release

using unique_handle = UniqueResource<HANDLE, release::close_handle>;
using unique_hwnd = UniqueResource<HWND, release::destroy_window>;
using unique_hicon = UniqueResource<HICON, release::destroy_icon>;
using unique_hdc = UniqueResource<HDC, release::delete_dc>;
using unique_hbitmap = UniqueResource<HGDIOBJ, release::delete_object>;
using unique_hmodule = UniqueResource<HMODULE, release::free_library>;
using unique_hkey = UniqueResource<HKEY, release::close_key>;
using unique_co_text = UniqueResource<wchar_t*, release::co_task_mem_free>;
using unique_local_text = UniqueResource<wchar_t*, release::local_free>;

// CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null.
inline unique_handle own_file_handle(HANDLE h) noexcept {
    // Turns the failure value into null, so callers need only one test for an empty owner.
    return unique_handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace tavrino::platform::windows
