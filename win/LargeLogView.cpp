#include "win/LargeLogView.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "logcore/BackgroundWork.h"
#include "logcore/RowModel.h"
#include "sysutil/File.h"
#include "win/ErrorBox.h"
#include "win/GdiParagraphLayout.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace vortelle {

namespace {

// The text's distance from the left and right edges, and from the top and
// bottom.
constexpr int kMarginX = 4;
constexpr int kMarginY = 1;
// The timers of the view: the background work's poll, and the scrolling of
// a drag held beyond the top or the bottom.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT kAutoScrollMs = 50;
// Posted when a read failed: the owner is told once the message is over.
constexpr UINT kReportChanged = WM_USER + 1;
// The progress badge: its padding and distance from the corner.
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 3;
constexpr int kBadgeInset = 4;

// Registers the view's window class once per process.
void RegisterViewClass(WNDPROC Procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)); // IDC_IBEAM
    windowClass.lpszClassName = TLargeLogView::kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class of the log view");
    }
}

std::u16string U16(const std::wstring& Text) {
    return std::u16string(Text.begin(), Text.end());
}

// BeginPaint and EndPaint around a paint, whatever it throws.
class TPaint {
public:
    explicit TPaint(HWND Window) : fWindow(Window), fDc(BeginPaint(Window, &fPaint)) {}
    ~TPaint() { EndPaint(fWindow, &fPaint); }
    TPaint(const TPaint&) = delete;
    TPaint& operator=(const TPaint&) = delete;
    HDC Dc() const noexcept { return fDc; }
    const RECT& Area() const noexcept { return fPaint.rcPaint; }

private:
    HWND fWindow;
    PAINTSTRUCT fPaint{};
    HDC fDc;
};

// A memory bitmap the size of Area to draw into, put on Target at the end.
class TBackBuffer {
public:
    TBackBuffer(HDC Target, const RECT& Area)
        : fTarget(Target), fArea(Area), fDc(CreateCompatibleDC(Target)),
          fBitmap(CreateCompatibleBitmap(Target, std::max<LONG>(1, Area.right - Area.left),
                                         std::max<LONG>(1, Area.bottom - Area.top))),
          fPrevious(SelectObject(fDc, fBitmap)) {
        // Drawn in client coordinates.
        SetViewportOrgEx(fDc, -Area.left, -Area.top, nullptr);
    }
    ~TBackBuffer() {
        SelectObject(fDc, fPrevious);
        DeleteObject(fBitmap);
        DeleteDC(fDc);
    }
    TBackBuffer(const TBackBuffer&) = delete;
    TBackBuffer& operator=(const TBackBuffer&) = delete;
    HDC Dc() const noexcept { return fDc; }
    void Show() const {
        BitBlt(fTarget, fArea.left, fArea.top, fArea.right - fArea.left, fArea.bottom - fArea.top,
               fDc, fArea.left, fArea.top, SRCCOPY);
    }

private:
    HDC fTarget;
    RECT fArea;
    HDC fDc;
    HBITMAP fBitmap;
    HGDIOBJ fPrevious;
};

} // namespace

struct TLargeLogView::TImpl {
    TImpl(TLargeLogView& View, THandlers Handlers)
        : fView(View), fHandlers(std::move(Handlers)),
          fWork({[this](const std::optional<TBackgroundWork::TMatch>& Match,
                        const std::u16string& Needle) { SearchEnded(Match, Needle); },
                 [this] { ReportChanged(); }, [this] { ProgressMoved(); },
                 [this] {
                     if (fHandlers.BlocksRepeated) {
                         fHandlers.BlocksRepeated(fWork.RepeatedBlocks());
                     }
                 }}) {}

    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam);
    LRESULT Handle(UINT Message, WPARAM WParam, LPARAM LParam);

    HWND Window() const noexcept { return fView.fWindow; }
    const std::shared_ptr<TLogDocument>& Document() const noexcept { return fView.fDocument; }

    // Runs Step; a read error in it means the file shrank under the view.
    template <class F> void CatchReadError(F&& Step) {
        try {
            Step();
        } catch (const EReadError&) {
            ReadFailed();
        }
    }
    void ReadFailed() noexcept;
    void ReportChanged();

    // Geometry and layout.
    RECT Client() const noexcept {
        RECT client{};
        GetClientRect(Window(), &client);
        return client;
    }
    int ClientHeight() const noexcept { return Client().bottom; }
    void Relayout();
    int PageRows() const noexcept;
    std::vector<TGdiScreenRow> ScreenRows() const;
    void Redraw() const noexcept { InvalidateRect(Window(), nullptr, FALSE); }

    // Scrolling.
    void Scrolled();
    void SetTop(TRowPos Top);
    void ScrollRows(std::int64_t Rows);
    void ScrollToEnd();
    void SyncBar();
    void BarScrolled(int Code);
    void Wheel(int Delta);

    // Selection and caret.
    TTextPos MoveCaretRows(TTextPos From, int Rows) const;
    void MoveCaret(TTextPos To, bool Extend);
    void SelectAll();
    std::u16string SelectedText() const;
    void CopySelection();
    void KeyDown(WPARAM Key);
    TTextPos PointAt(int X, int Y) const;
    void MouseDown(int X, int Y, bool Extend, bool Word);
    void MouseMove(int X, int Y);
    void DragTo(POINT Point);
    void StopDrag() noexcept;

    // Painting.
    void Paint();
    RECT BadgeRect(const std::u16string& Progress) const;
    void ProgressMoved();
    void PlaceCaret(const std::vector<TGdiScreenRow>& Rows) const;

    // Background work.
    void SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match,
                     const std::u16string& Needle);

    std::u16string VisibleText();

    TLargeLogView& fView;
    THandlers fHandlers;
    TGdiParagraphLayout fLayout;
    TRowModel fRows{fLayout};
    TBackgroundWork fWork;
    HFONT fFont = nullptr;
    TTextPos fAnchor;
    TTextPos fCaret;
    std::uint64_t fCopyLimit = kCopyLimit;
    int fBarValue = 0;
    int fWheelRest = 0;
    bool fFocused = false;
    bool fDragging = false;
    POINT fDragPoint{};
    RECT fBadge{};
    // The log whose read failed, named for the owner until it is told.
    std::optional<std::u16string> fChangedName;
};

// ---- The window ---------------------------------------------------------------

LRESULT CALLBACK TLargeLogView::TImpl::WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                                       LPARAM LParam) {
    if (Message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* view = static_cast<TLargeLogView*>(create->lpCreateParams);
        view->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<TLargeLogView*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (view == nullptr || !view->fImpl) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    TImpl& impl = *view->fImpl;
    return Guarded(GetAncestor(Window, GA_ROOT), LRESULT{0}, [&] {
        LRESULT result = 0;
        impl.CatchReadError([&] { result = impl.Handle(Message, WParam, LParam); });
        return result;
    });
}

LRESULT TLargeLogView::TImpl::Handle(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
    case WM_SIZE:
        Relayout();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFONT:
        fView.SetFont(reinterpret_cast<HFONT>(WParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(fFont);
    case WM_VSCROLL:
        BarScrolled(LOWORD(WParam));
        return 0;
    case WM_MOUSEWHEEL:
        Wheel(GET_WHEEL_DELTA_WPARAM(WParam));
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const auto* message = reinterpret_cast<const MSG*>(LParam);
        if (message != nullptr && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE &&
            fWork.Finding()) {
            code |= DLGC_WANTMESSAGE;
        }
        return code;
    }
    case WM_KEYDOWN:
        KeyDown(WParam);
        return 0;
    case WM_CHAR:
        // Read-only: typing does nothing (and makes no beep).
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        MouseDown(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam), (WParam & MK_SHIFT) != 0,
                  Message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
        return 0;
    case WM_LBUTTONUP:
        StopDrag();
        if (GetCapture() == Window()) {
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        StopDrag();
        return 0;
    case WM_SETFOCUS:
        fFocused = true;
        CreateCaret(Window(), nullptr, 1, fLayout.LineHeight());
        Redraw();
        return 0;
    case WM_KILLFOCUS:
        fFocused = false;
        DestroyCaret();
        Redraw();
        return 0;
    case WM_TIMER:
        if (WParam == kPollTimer) {
            fWork.Poll();
        } else if (WParam == kAutoScrollTimer && fDragging) {
            const int height = ClientHeight();
            if (fDragPoint.y < 0) {
                ScrollRows(-1);
            } else if (fDragPoint.y >= height) {
                ScrollRows(1);
            }
            DragTo(fDragPoint);
        }
        return 0;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(VisibleText().size());
    case WM_GETTEXT: {
        if (WParam == 0 || LParam == 0) {
            return 0;
        }
        const std::u16string text = VisibleText();
        const std::size_t count = std::min<std::size_t>(text.size(), WParam - 1);
        auto* buffer = reinterpret_cast<wchar_t*>(LParam);
        std::memcpy(buffer, text.data(), count * sizeof(wchar_t));
        buffer[count] = L'\0';
        return static_cast<LRESULT>(count);
    }
    case WM_SETTEXT:
        return TRUE;
    case kReportChanged:
        if (fChangedName) {
            const std::u16string name = std::move(*fChangedName);
            fChangedName.reset();
            if (fHandlers.FileChanged) {
                fHandlers.FileChanged(name);
            }
        }
        return 0;
    default:
        return DefWindowProcW(Window(), Message, WParam, LParam);
    }
}

void TLargeLogView::TImpl::ReadFailed() noexcept {
    if (!Document()) {
        return;
    }
    try {
        fChangedName = U16(WideFromUtf8(DisplayName(Document()->File().Path())));
    } catch (...) {
        fChangedName = u"";
    }
    fView.Close();
    PostMessageW(Window(), kReportChanged, 0, 0);
}

void TLargeLogView::TImpl::ReportChanged() {
    if (!Document()) {
        return;
    }
    const std::u16string name = U16(WideFromUtf8(DisplayName(Document()->File().Path())));
    fView.Close();
    if (fHandlers.FileChanged) {
        fHandlers.FileChanged(name);
    }
}

TLargeLogView::TLargeLogView(HWND Parent, int Id, THandlers Handlers)
    : fImpl(std::make_unique<TImpl>(*this, std::move(Handlers))) {
    RegisterViewClass(&TImpl::WindowProcedure);
    CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VSCROLL | WS_TABSTOP, 0, 0, 0,
                    0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                    GetModuleHandleW(nullptr), this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the log view");
    }
    fImpl->SyncBar();
}

TLargeLogView::~TLargeLogView() {
    Close();
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
}

// ---- Layout -------------------------------------------------------------------

void TLargeLogView::SetBounds(const RECT& Bounds) {
    // WM_SIZE lays out again.
    MoveWindow(fWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
               Bounds.bottom - Bounds.top, TRUE);
}

void TLargeLogView::SetFont(HFONT Font) {
    fImpl->fFont = Font;
    fImpl->CatchReadError([&] { fImpl->Relayout(); });
    if (fImpl->fFocused) {
        CreateCaret(fWindow, nullptr, 1, fImpl->fLayout.LineHeight());
    }
}

void TLargeLogView::TImpl::Relayout() {
    const RECT client = Client();
    fLayout.SetFormat(fFont, client.right - 2 * kMarginX);
    fRows.SetRoom(client.bottom - 2 * kMarginY);
    fRows.LayoutChanged();
    SetTop(fRows.Top());
    Redraw();
}

int TLargeLogView::TImpl::PageRows() const noexcept {
    return std::max(1, (ClientHeight() - 2 * kMarginY) / fLayout.LineHeight());
}

std::vector<TGdiScreenRow> TLargeLogView::TImpl::ScreenRows() const {
    if (!Document()) {
        return {};
    }
    // Rows that start in the bottom margin are not shown.
    return fLayout.ScreenRows(fRows.Top(), kMarginY, ClientHeight() - kMarginY);
}

std::u16string TLargeLogView::TImpl::VisibleText() {
    std::u16string text;
    const std::vector<std::u16string> rows = fView.VisibleRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += u"\r\n";
        }
        text += rows[i];
    }
    return text;
}

std::vector<std::u16string> TLargeLogView::VisibleRows() {
    std::vector<std::u16string> texts;
    fImpl->CatchReadError([&] {
        for (const TGdiScreenRow& row : fImpl->ScreenRows()) {
            texts.push_back(row.Laid->RowText(row.Row));
        }
    });
    return texts;
}

// ---- Opening and closing ------------------------------------------------------

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    Close();
    fDocument = std::move(Document);
    fImpl->fChangedName.reset();
    fImpl->fLayout.Open(fDocument);
    fImpl->fRows.Open(fDocument->Size());
    fImpl->fWork.Start(fDocument);
    SetTimer(fWindow, kPollTimer, TBackgroundWork::kPollMs, nullptr);
    fImpl->Relayout();
    fImpl->SetTop({0, 0});
}

void TLargeLogView::Close() noexcept {
    KillTimer(fWindow, kPollTimer);
    fImpl->StopDrag();
    fImpl->fWork.Stop();
    fImpl->fLayout.Close();
    fImpl->fRows.Close();
    fDocument.reset();
    fImpl->fAnchor = fImpl->fCaret = {};
    fImpl->fBarValue = 0;
    fImpl->fWheelRest = 0;
    fImpl->SyncBar();
    fImpl->Redraw();
}

bool TLargeLogView::Indexing() const noexcept {
    return fImpl->fWork.Indexing();
}

bool TLargeLogView::Finding() const noexcept {
    return fImpl->fWork.Finding();
}

std::uint64_t TLargeLogView::ParagraphCount() const noexcept {
    return fImpl->fWork.ParagraphCount();
}

// ---- Scrolling ----------------------------------------------------------------

void TLargeLogView::TImpl::Scrolled() {
    SyncBar();
    Redraw();
}

void TLargeLogView::TImpl::SetTop(TRowPos Top) {
    if (Document()) {
        fRows.SetTop(Top);
        Scrolled();
    }
}

void TLargeLogView::TImpl::ScrollRows(std::int64_t Rows) {
    if (Document()) {
        fRows.ScrollRows(Rows);
        Scrolled();
    }
}

void TLargeLogView::TImpl::ScrollToEnd() {
    if (Document()) {
        fRows.ScrollToEnd();
        Scrolled();
    }
}

void TLargeLogView::TImpl::SyncBar() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    if (Document()) {
        // Positions run from 0 to BarMaximum(): the bar's maximum is a page
        // beyond the last position.
        const int page = fRows.BarPageStep(PageRows());
        fBarValue = fRows.BarValue();
        info.nPage = static_cast<UINT>(page);
        info.nMax = fRows.BarMaximum() + page - 1;
        info.nPos = fBarValue;
    }
    SetScrollInfo(Window(), SB_VERT, &info, TRUE);
}

void TLargeLogView::TImpl::BarScrolled(int Code) {
    if (!Document()) {
        return;
    }
    switch (Code) {
    case SB_LINEUP:
        ScrollRows(-1);
        break;
    case SB_LINEDOWN:
        ScrollRows(1);
        break;
    case SB_PAGEUP:
        ScrollRows(-(PageRows() - 1));
        break;
    case SB_PAGEDOWN:
        ScrollRows(PageRows() - 1);
        break;
    case SB_TOP:
        SetTop({0, 0});
        break;
    case SB_BOTTOM:
        ScrollToEnd();
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The 32-bit position: the message carries only 16 bits of it.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(Window(), SB_VERT, &info);
        const int value = info.nTrackPos;
        if (value == fBarValue && Code == SB_THUMBTRACK) {
            break;
        }
        SetTop(fRows.TopAtBarValue(value));
        if (value < fRows.BarMaximum()) {
            // The thumb stays where the user put it.
            fBarValue = value;
            SCROLLINFO position{};
            position.cbSize = sizeof position;
            position.fMask = SIF_POS;
            position.nPos = value;
            SetScrollInfo(Window(), SB_VERT, &position, TRUE);
        }
        break;
    }
    default:
        break;
    }
}

void TLargeLogView::TImpl::Wheel(int Delta) {
    if (!Document()) {
        return;
    }
    fWheelRest += Delta;
    const int steps = fWheelRest / WHEEL_DELTA;
    fWheelRest -= steps * WHEEL_DELTA;
    if (steps == 0) {
        return;
    }
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const std::int64_t rows =
        lines == WHEEL_PAGESCROLL ? PageRows() - 1 : static_cast<std::int64_t>(lines);
    ScrollRows(-static_cast<std::int64_t>(steps) * rows);
}

void TLargeLogView::ScrollToStart() {
    fImpl->CatchReadError([&] { fImpl->SetTop({0, 0}); });
}

void TLargeLogView::ScrollToEnd() {
    fImpl->CatchReadError([&] { fImpl->ScrollToEnd(); });
}

void TLargeLogView::ScrollRows(std::int64_t Rows) {
    fImpl->CatchReadError([&] { fImpl->ScrollRows(Rows); });
}

// ---- Selection and caret ------------------------------------------------------

TTextPos TLargeLogView::Anchor() const noexcept {
    return fImpl->fAnchor;
}

TTextPos TLargeLogView::Caret() const noexcept {
    return fImpl->fCaret;
}

TTextPos TLargeLogView::TImpl::MoveCaretRows(TTextPos From, int Rows) const {
    const TRowPos row = fLayout.RowOf(From);
    const int x = fLayout.Laid(row.Paragraph)->CaretX(row.Row, From.Column);
    const TRowPos target = fRows.MoveRows(row, Rows);
    return {target.Paragraph, fLayout.Laid(target.Paragraph)->ColumnAt(target.Row, x)};
}

void TLargeLogView::TImpl::MoveCaret(TTextPos To, bool Extend) {
    fCaret = To;
    if (!Extend) {
        fAnchor = To;
    }
    if (fRows.EnsureVisible(fLayout.RowOf(To))) {
        Scrolled();
    }
    Redraw();
}

void TLargeLogView::SetSelection(TTextPos Anchor, TTextPos Caret) {
    if (!fDocument) {
        return;
    }
    fImpl->CatchReadError([&] {
        fImpl->fAnchor = Anchor;
        fImpl->MoveCaret(Caret, true);
    });
}

void TLargeLogView::TImpl::SelectAll() {
    if (!Document()) {
        return;
    }
    fAnchor = {0, 0};
    fCaret = fLayout.EndOf(Document()->LastParagraphStart());
    Redraw();
}

void TLargeLogView::SelectAll() {
    fImpl->CatchReadError([&] { fImpl->SelectAll(); });
}

std::wstring TLargeLogView::CopyLimitMessage() const {
    const std::uint64_t limit = fImpl->fCopyLimit;
    return limit >= (1 << 20)
               ? L"The selection is too large to copy: at most " + std::to_wstring(limit >> 20) +
                     L" MiB of the log can be copied at a time"
               : L"The selection is too large to copy: at most " + std::to_wstring(limit) +
                     L" bytes of the log can be copied at a time";
}

void TLargeLogView::SetCopyLimit(std::uint64_t Limit) noexcept {
    fImpl->fCopyLimit = Limit;
}

std::u16string TLargeLogView::TImpl::SelectedText() const {
    if (!Document() || fAnchor == fCaret) {
        return {};
    }
    const TTextPos first = std::min(fAnchor, fCaret);
    const TTextPos last = std::max(fAnchor, fCaret);
    const auto end = fLayout.Laid(last.Paragraph);
    if (end->Next() - first.Paragraph > fCopyLimit) {
        throw Exception(Utf8FromWide(fView.CopyLimitMessage()));
    }
    const TTextChunk chunk = Document()->ReadChunk(first.Paragraph, end->Next());
    // The chunk ends with the last paragraph and its line break.
    const std::u16string& text = *chunk.Text;
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    const std::ptrdiff_t tail = end->Length() - last.Column + (end->EndsWithBreak() ? 1 : 0);
    const std::ptrdiff_t from = first.Column;
    if (from < 0 || from > size) {
        return {};
    }
    std::ptrdiff_t length = size - tail - from;
    if (length < 0 || length > size - from) {
        length = size - from;
    }
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
}

std::u16string TLargeLogView::SelectedText() const {
    return fImpl->SelectedText();
}

void TLargeLogView::TImpl::CopySelection() {
    TWiped<std::u16string> selected(SelectedText());
    if (selected->empty()) {
        return;
    }
    const std::size_t breaks =
        static_cast<std::size_t>(std::count(selected->begin(), selected->end(), u'\n'));
    const std::size_t units = selected->size() + breaks + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto* out = static_cast<wchar_t*>(GlobalLock(memory));
    std::size_t at = 0;
    for (const char16_t unit : *selected) {
        if (unit == u'\n') {
            out[at++] = L'\r';
        }
        out[at++] = static_cast<wchar_t>(unit);
    }
    out[at] = L'\0';
    GlobalUnlock(memory);
    // Another program may hold the clipboard for a moment.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        opened = OpenClipboard(Window()) != FALSE;
        if (!opened) {
            Sleep(10);
        }
    }
    // Memory the clipboard did not take holds the text: wiped before it is
    // freed (what it took is the system's).
    const auto wipeAndFree = [&] {
        SecureWipe(GlobalLock(memory), units * sizeof(wchar_t));
        GlobalUnlock(memory);
        GlobalFree(memory);
    };
    if (!opened) {
        wipeAndFree();
        throw Exception("Cannot open the clipboard");
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        wipeAndFree();
    }
    CloseClipboard();
}

void TLargeLogView::Copy() {
    fImpl->CatchReadError([&] { fImpl->CopySelection(); });
}

// ---- Input --------------------------------------------------------------------

void TLargeLogView::TImpl::KeyDown(WPARAM Key) {
    if (!Document()) {
        return;
    }
    const bool extend = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (control && (Key == 'C' || Key == VK_INSERT)) {
        CopySelection();
        return;
    }
    if (control && Key == 'A') {
        SelectAll();
        return;
    }
    switch (Key) {
    case VK_HOME:
        if (control) {
            MoveCaret({0, 0}, extend);
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowStart(row.Row)}, extend);
        }
        break;
    case VK_END:
        if (control) {
            MoveCaret(fLayout.EndOf(Document()->LastParagraphStart()), extend);
            ScrollToEnd();
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowEnd(row.Row)}, extend);
        }
        break;
    case VK_UP:
        MoveCaret(MoveCaretRows(fCaret, -1), extend);
        break;
    case VK_DOWN:
        MoveCaret(MoveCaretRows(fCaret, 1), extend);
        break;
    case VK_PRIOR:
        ScrollRows(-(PageRows() - 1));
        MoveCaret(MoveCaretRows(fCaret, -(PageRows() - 1)), extend);
        break;
    case VK_NEXT:
        ScrollRows(PageRows() - 1);
        MoveCaret(MoveCaretRows(fCaret, PageRows() - 1), extend);
        break;
    case VK_LEFT:
        MoveCaret(fLayout.MoveColumns(fCaret, -1), extend);
        break;
    case VK_RIGHT:
        MoveCaret(fLayout.MoveColumns(fCaret, 1), extend);
        break;
    case VK_ESCAPE:
        fView.CancelFind();
        break;
    default:
        break;
    }
}

TTextPos TLargeLogView::TImpl::PointAt(int X, int Y) const {
    return TGdiParagraphLayout::HitTest(ScreenRows(), X - kMarginX, Y);
}

void TLargeLogView::TImpl::MouseDown(int X, int Y, bool Extend, bool Word) {
    SetFocus(Window());
    if (!Document()) {
        return;
    }
    SetCapture(Window());
    fDragging = true;
    fDragPoint = {X, Y};
    const TTextPos at = PointAt(X, Y);
    if (Word) {
        const auto word = fLayout.Laid(at.Paragraph)->WordAt(at.Column);
        fAnchor = {at.Paragraph, word.first};
        MoveCaret({at.Paragraph, word.second}, true);
        return;
    }
    MoveCaret(at, Extend);
}

void TLargeLogView::TImpl::MouseMove(int X, int Y) {
    if (!fDragging || !Document()) {
        return;
    }
    fDragPoint = {X, Y};
    // Held beyond the top or the bottom, the drag scrolls a row a tick.
    if (Y < 0 || Y >= ClientHeight()) {
        SetTimer(Window(), kAutoScrollTimer, kAutoScrollMs, nullptr);
    } else {
        KillTimer(Window(), kAutoScrollTimer);
    }
    DragTo(fDragPoint);
}

void TLargeLogView::TImpl::DragTo(POINT Point) {
    const int y = std::clamp<int>(Point.y, 0, std::max(0, ClientHeight() - 1));
    fCaret = PointAt(Point.x, y);
    Redraw();
}

void TLargeLogView::TImpl::StopDrag() noexcept {
    fDragging = false;
    KillTimer(Window(), kAutoScrollTimer);
}

// ---- Painting -----------------------------------------------------------------

RECT TLargeLogView::TImpl::BadgeRect(const std::u16string& Progress) const {
    const RECT client = Client();
    HDC dc = GetDC(Window());
    const HGDIOBJ previous =
        SelectObject(dc, fFont != nullptr ? fFont : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(Progress.data()),
                          static_cast<int>(Progress.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(Window(), dc);
    // The upper right corner: the lower right one is the not-text notice's.
    const LONG right = client.right - kBadgeInset;
    const LONG top = client.top + kBadgeInset;
    return {right - size.cx - 2 * kBadgePadX, top, right, top + size.cy + 2 * kBadgePadY};
}

void TLargeLogView::TImpl::ProgressMoved() {
    // Only the badge is drawn again: the old one, and the new one when the
    // text grew.
    InvalidateRect(Window(), &fBadge, FALSE);
    const std::u16string text = fWork.ProgressText();
    if (!text.empty()) {
        const RECT badge = BadgeRect(text);
        InvalidateRect(Window(), &badge, FALSE);
    }
}

void TLargeLogView::TImpl::PlaceCaret(const std::vector<TGdiScreenRow>& Rows) const {
    if (!fFocused) {
        return;
    }
    POINT place{-1000, -1000};
    if (Document()) {
        const TRowPos caretRow = fLayout.RowOf(fCaret);
        for (const TGdiScreenRow& row : Rows) {
            if (row.Laid->Start() == caretRow.Paragraph && row.Row == caretRow.Row) {
                place = {kMarginX + row.Laid->CaretX(row.Row, fCaret.Column), row.Top};
                break;
            }
        }
    }
    SetCaretPos(place.x, place.y);
    ShowCaret(Window());
}

void TLargeLogView::TImpl::Paint() {
    const TPaint paint(Window());
    const RECT& area = paint.Area();
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    const TBackBuffer buffer(paint.Dc(), area);
    HDC dc = buffer.Dc();
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    std::vector<TGdiScreenRow> rows = ScreenRows();
    std::vector<TGdiScreenRow> shown;
    for (const TGdiScreenRow& row : rows) {
        if (row.Top < area.bottom && row.Top + fLayout.LineHeight() > area.top) {
            shown.push_back(row);
        }
    }
    const TRowColours colours{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHTTEXT),
                              GetSysColor(COLOR_HIGHLIGHT)};
    fLayout.DrawRows(dc, shown, kMarginX, std::min(fAnchor, fCaret), std::max(fAnchor, fCaret),
                     colours);
    // Background work shows its progress inside the view, at the bottom right.
    const std::u16string progress = Document() ? fWork.ProgressText() : std::u16string();
    fBadge = {};
    if (!progress.empty()) {
        fBadge = BadgeRect(progress);
        FillRect(dc, &fBadge, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &fBadge, GetSysColorBrush(COLOR_INFOTEXT));
        const HGDIOBJ previous =
            SelectObject(dc, fFont != nullptr ? fFont : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        RECT box = fBadge;
        DrawTextW(dc, reinterpret_cast<LPCWSTR>(progress.data()), static_cast<int>(progress.size()),
                  &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
    }
    buffer.Show();
    PlaceCaret(rows);
}

// ---- Background work ----------------------------------------------------------

void TLargeLogView::Find(const std::u16string& Needle, bool MatchCase, bool Backward) {
    CancelFind();
    if (!fDocument || Needle.empty()) {
        return;
    }
    TImpl& impl = *fImpl;
    impl.CatchReadError([&] {
        TFindRequest request;
        request.Needle = Needle;
        request.MatchCase = MatchCase;
        request.Backward = Backward;
        request.From =
            Backward ? std::min(impl.fAnchor, impl.fCaret) : std::max(impl.fAnchor, impl.fCaret);
        if (Backward) {
            const auto laid = impl.fLayout.Laid(request.From.Paragraph);
            request.FromTail =
                laid->Length() - request.From.Column + (laid->EndsWithBreak() ? 1 : 0);
            request.FromEnd = laid->Next();
        }
        impl.fWork.Find(std::move(request));
    });
    impl.ProgressMoved();
}

void TLargeLogView::CancelFind() noexcept {
    if (fImpl->fWork.CancelFind()) {
        InvalidateRect(fWindow, &fImpl->fBadge, FALSE);
    }
}

void TLargeLogView::TImpl::SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match,
                                       const std::u16string& Needle) {
    if (Match) {
        fAnchor = Match->first;
        MoveCaret(Match->second, true);
    }
    // The progress badge goes before a "Cannot find" box can cover it.
    InvalidateRect(Window(), &fBadge, FALSE);
    UpdateWindow(Window());
    if (fHandlers.FindFinished) {
        fHandlers.FindFinished(Match.has_value(), Needle);
    }
}

} // namespace vortelle
