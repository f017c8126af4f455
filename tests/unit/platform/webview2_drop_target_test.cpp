// The window's own drop target: every phase reaches the listener with the
// cursor in client coordinates and, on enter and drop, the files' paths;
// the copy cursor whatever the data; nothing after it is detached.

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/webview2/drop_target.hpp"

namespace tavrino::platform::windows::webview2 {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Files as the shell's drag source carries them: an HDROP of wide paths.
class FileData final : public IDataObject {
public:
    explicit FileData(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    // Hands out the object without counting a reference, since its lifetime does not depend on the
    // count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDataObject)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        return S_OK;
    }
    // Fixed answers: the object lives on the test's stack, so no Release may delete it, and the
    // count never reads as zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Builds the CF_HDROP block: a DROPFILES header, then the paths, each ended by a null, and one
    // more null to end the list.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        std::wstring list;
        for (const auto& path : paths_) list += path + L'\0';
        list += L'\0';
        // For the two paths of the test the list has 19 + 11 + 1 = 31 characters, 62 bytes at two
        // bytes each. With the header of 20 bytes that makes 82.
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        // GHND gives zeroed, movable memory: header fields not set below are zero, and the block
        // must be locked to be written.
        HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
        // The offset from the start of the block to the first path, which follows the header
        // directly.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no object to release it, the memory passes to the receiver, who frees it with the
        // medium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> paths_;
};
#pragma GCC diagnostic pop

TEST(FileDropTargetTest, PassesEveryPhaseWithPositionsAndPaths) {
    // A message-only window: the unit tests run without a display.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 100, 50, 300, 200, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // Client position 0,0 in screen coordinates. The drag positions are built from it, so the
    // expected 10,20 holds wherever the window lies.
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);

    std::vector<FileDropEvent> seen;
    // Held by a plain pointer and ended by the Release at the bottom, not by delete.
    auto* target = new FileDropTarget(window, [&](const FileDropEvent& e) { seen.push_back(e); });
    FileData files({L"C:\\data\\r\u00e9sum\u00e9.pdf", L"C:\\two.txt"});
    const POINTL at{origin.x + 10, origin.y + 20};
    DWORD effect = DROPEFFECT_NONE;
    EXPECT_EQ(target->DragEnter(&files, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // Starts at a value other than copy before each call, so the copy effect can only have been
    // written by that call.
    effect = DROPEFFECT_MOVE;
    // Five to the right of the first position, so the listener should see 15,20.
    EXPECT_EQ(target->DragOver(0, POINTL{at.x + 5, at.y}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target->DragLeave(), S_OK);
    effect = DROPEFFECT_NONE;
    EXPECT_EQ(target->Drop(&files, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    // ASSERT, because the checks below index four events: enter, over, leave and drop, in the
    // order of the calls.
    ASSERT_EQ(seen.size(), 4u);
    const std::vector<std::filesystem::path> paths{L"C:\\data\\r\u00e9sum\u00e9.pdf",
                                                   L"C:\\two.txt"};
    EXPECT_EQ(seen[0].phase, DropPhase::enter);
    EXPECT_EQ(seen[0].position, (PhysicalPosition{10, 20}));
    EXPECT_EQ(seen[0].paths, paths);
    EXPECT_EQ(seen[1].phase, DropPhase::over);
    EXPECT_EQ(seen[1].position, (PhysicalPosition{15, 20}));
    EXPECT_TRUE(seen[1].paths.empty());
    EXPECT_EQ(seen[2].phase, DropPhase::leave);
    EXPECT_EQ(seen[3].phase, DropPhase::drop);
    EXPECT_EQ(seen[3].paths, paths);

    // No data the shell knows as files: no paths, still the copy cursor.
    EXPECT_TRUE(dropped_paths(nullptr).empty());
    // From here the target still answers S_OK with the copy effect but no longer calls the
    // listener, so the number of events stays at four.
    target->detach();
    effect = DROPEFFECT_NONE;
    EXPECT_EQ(target->DragEnter(&files, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(seen.size(), 4u);
    // Zero shows that this was the last reference: neither the drag calls nor detach() left one
    // behind.
    EXPECT_EQ(target->Release(), 0u);
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace tavrino::platform::windows::webview2
