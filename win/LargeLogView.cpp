#include "win/LargeLogView.h"

// A stand-in for the GDI large view, so that the window links until the real
// one is merged: an empty child window that shows nothing.

namespace vortelle {

struct TLargeLogView::TImpl {
    THandlers Handlers;
};

TLargeLogView::TLargeLogView(HWND Parent, int Id, THandlers Handlers)
    : fImpl(std::make_unique<TImpl>(TImpl{std::move(Handlers)})) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    fWindow = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                              WS_CHILD | WS_VSCROLL | WS_TABSTOP, 0, 0, 0, 0, Parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                              GetModuleHandleW(nullptr), nullptr);
}

TLargeLogView::~TLargeLogView() {
    if (fWindow != nullptr) {
        DestroyWindow(fWindow);
    }
}

void TLargeLogView::SetBounds(const RECT& Bounds) {
    MoveWindow(fWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
               Bounds.bottom - Bounds.top, TRUE);
}

void TLargeLogView::SetFont(HFONT) {}

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    fDocument = std::move(Document);
}

void TLargeLogView::Close() noexcept {
    fDocument.reset();
}

void TLargeLogView::Find(const std::u16string& Needle, bool, bool) {
    if (fImpl->Handlers.FindFinished) {
        fImpl->Handlers.FindFinished(false, Needle);
    }
}

void TLargeLogView::CancelFind() noexcept {}

std::vector<std::u16string> TLargeLogView::VisibleRows() {
    return {};
}

} // namespace vortelle
