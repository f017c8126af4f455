/*
 * Turns OLE's drag calls into FileDropEvents for one listener. DragEnter, DragOver and Drop go
 * through send, which maps the screen point into the window's client area and reads the paths on
 * enter and drop; DragLeave has no point and builds its event itself. Once the listener is cleared
 * the calls still succeed but report nothing, and the object lives until its last Release.
 */
#include "platform/windows/webview2/drop_target.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

namespace tavrino::platform::windows::webview2 {

// Null data, a refused format and an empty list all give an empty result, so callers cannot tell
// them apart.
std::vector<std::filesystem::path> dropped_paths(IDataObject* data) {
    std::vector<std::filesystem::path> paths;
    if (data == nullptr) return paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return paths;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
        if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // The length excludes the terminator: "C:\a.txt" gives 8, the buffer holds 9, and
                // the resize drops the terminator again.
                const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
                std::wstring path(length + 1, L'\0');
                if (::DragQueryFileW(drop, i, path.data(), length + 1) == length) {
                    path.resize(length);
                    paths.emplace_back(std::move(path));
                }
            }
            ::GlobalUnlock(medium.hGlobal);
        }
    }
    ::ReleaseStgMedium(&medium);
    return paths;
}

FileDropTarget::FileDropTarget(HWND window, Listener listener)
    : window_(window), listener_(std::move(listener)) {}

HRESULT STDMETHODCALLTYPE FileDropTarget::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileDropTarget::AddRef() {
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG STDMETHODCALLTYPE FileDropTarget::Release() {
    // The count starts at one for the creator. The result stays in a local because the members are
    // gone after the delete.
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

void FileDropTarget::send(DropPhase phase, POINTL point, IDataObject* data) {
    if (!listener_) return;
    POINT client{point.x, point.y};
    ::ScreenToClient(window_, &client);
    FileDropEvent event;
    event.phase = phase;
    event.position = PhysicalPosition{client.x, client.y};
    // DragOver repeats while the cursor moves and passes no data object, so its events carry no
    // paths.
    if (phase == DropPhase::enter || phase == DropPhase::drop) event.paths = dropped_paths(data);
    // The listener may detach this target: call a copy.
    auto listener = listener_;
    listener(event);
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point,
                                                    DWORD* effect) {
    send(DropPhase::enter, point, data);
    if (effect != nullptr) *effect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    send(DropPhase::over, point, nullptr);
    if (effect != nullptr) *effect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
    if (listener_) {
        FileDropEvent event;
        event.phase = DropPhase::leave;
        auto listener = listener_;
        listener(event);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point,
                                               DWORD* effect) {
    send(DropPhase::drop, point, data);
    if (effect != nullptr) *effect = DROPEFFECT_COPY;
    return S_OK;
}

}  // namespace tavrino::platform::windows::webview2
