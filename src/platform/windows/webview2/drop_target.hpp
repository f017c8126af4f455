#pragma once
// The window's own drop target for files dragged onto its web view: shows
// the copy cursor and passes each phase on, with the cursor's position in
// the window's client area and, on enter and drop, the files' paths. The
// page never receives a file.

#include <windows.h>

#include <oleidl.h>

#include <atomic>
#include <functional>

#include "platform/desktop.hpp"

// COM objects go with their last Release, never a delete through an
// interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tavrino::platform::windows::webview2 {

class FileDropTarget final : public IDropTarget {
public:
    using Listener = std::function<void(const FileDropEvent&)>;
    // `window`: the window whose client coordinates the positions use.
    FileDropTarget(HWND window, Listener listener);
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

    // No more events from here on (the window is going).
    void detach() { listener_ = nullptr; }

private:
    ~FileDropTarget() = default;
    void send(DropPhase phase, POINTL point, IDataObject* data);

    std::atomic<ULONG> references_{1};
    HWND window_;
    Listener listener_;
};

// The paths of the files an HDROP data object carries; none for other data.
std::vector<std::filesystem::path> dropped_paths(IDataObject* data);

}  // namespace tavrino::platform::windows::webview2

#pragma GCC diagnostic pop
