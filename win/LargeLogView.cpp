/*
 * Shows a large log in a child window: window messages become actions of the model fModel, which
 * calls back through the host methods (BarChanged, Post, LogChanged and others) when the window
 * has to follow. Painting asks the model for the rows to show, draws them with the paragraphs that
 * fShaper made, and adds progress and find badges and the caret. Steps the model posts wait in
 * fPosted and run from a message of their own. Everything shares fWindow, which WM_NCCREATE sets,
 * and a drag is kept alive by mouse capture, fDragPoint and a timer until StopDrag.
 */
#include "win/LargeLogView.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "view/ViewTexts.h"
#include "win/BadgeName.h"
#include "win/Clipboard.h"
#include "win/ErrorBox.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vortelle {

namespace {

// The text's distance from the left and right edges, and from the top and
// bottom.
constexpr int kMarginX = 4;
constexpr int kMarginY = 1;
// Laid-out paragraphs kept: several screens of short lines, and little
// memory for long ones.
constexpr std::size_t kCacheSize = 512;
// A drag held beyond the top or the bottom scrolls a row this often.
constexpr UINT kAutoScrollMs = 50;
// Posted to run the steps the model queued after the current message.
constexpr UINT kRunPosted = WM_USER + 1;
// The badges: their padding and distance from the corner and each other.
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 3;
constexpr int kBadgeInset = 4;

// The keys that map straight to one model key; KeyDown passes the Shift and Ctrl state along with
// them. Copy and select all need Ctrl and are handled there.
constexpr std::pair<WPARAM, EViewKey> kKeys[] = {
    {VK_HOME, EViewKey::Home}, {VK_END, EViewKey::End},      {VK_UP, EViewKey::Up},
    {VK_DOWN, EViewKey::Down}, {VK_PRIOR, EViewKey::PageUp}, {VK_NEXT, EViewKey::PageDown},
    {VK_LEFT, EViewKey::Left}, {VK_RIGHT, EViewKey::Right},  {VK_ESCAPE, EViewKey::Escape},
};
// Scroll codes that stand for one step. The thumb codes carry a position and are handled in
// BarScrolled; a code in neither place, such as SB_ENDSCROLL, does nothing.
constexpr std::pair<int, EBarAction> kBarActions[] = {
    {SB_LINEUP, EBarAction::RowUp},  {SB_LINEDOWN, EBarAction::RowDown},
    {SB_PAGEUP, EBarAction::PageUp}, {SB_PAGEDOWN, EBarAction::PageDown},
    {SB_TOP, EBarAction::ToStart},   {SB_BOTTOM, EBarAction::ToEnd},
};

LPCWSTR Wide(const std::u16string& Text) noexcept {
    return reinterpret_cast<LPCWSTR>(Text.c_str());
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
    // Declared before fDc on purpose: members are initialised in this order, and BeginPaint,
    // called for fDc, fills fPaint. The other way round, the {} would wipe what it wrote.
    PAINTSTRUCT fPaint{};
    HDC fDc;
};

// A memory bitmap the size of Area to draw into, put on Target at the end.
class TBackBuffer {
public:
    // The bitmap is made compatible with Target and not with the new memory DC, which starts with
    // a monochrome bitmap and would give another. For an area from (100, 50) to (300, 90) it is
    // 200 by 40, and the shifted origin puts the client point (100, 50) at its first pixel.
    TBackBuffer(HDC Target, const RECT& Area)
        : fTarget(Target), fArea(Area), fDc(CreateCompatibleDC(Target)),
          fBitmap(CreateCompatibleBitmap(Target, std::max<LONG>(1, Area.right - Area.left),
                                         std::max<LONG>(1, Area.bottom - Area.top))),
          fPrevious(SelectObject(fDc, fBitmap)) {
        // Drawn in client coordinates.
        SetViewportOrgEx(fDc, -Area.left, -Area.top, nullptr);
    }
    ~TBackBuffer() {
        // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
        // first.
        SelectObject(fDc, fPrevious);
        DeleteObject(fBitmap);
        DeleteDC(fDc);
    }
    TBackBuffer(const TBackBuffer&) = delete;
    TBackBuffer& operator=(const TBackBuffer&) = delete;
    HDC Dc() const noexcept { return fDc; }
    void Show() const {
        // The shifted origin applies to the source as well, so both sides use the same client
        // coordinates. When painting throws, this is not reached and the half-drawn buffer is
        // dropped.
        BitBlt(fTarget, fArea.left, fArea.top, fArea.right - fArea.left, fArea.bottom - fArea.top,
               fDc, fArea.left, fArea.top, SRCCOPY);
    }

private:
    // The order matters: the bitmap is selected into fDc while fPrevious is initialised, so fDc
    // and fBitmap must come before it.
    HDC fTarget;
    RECT fArea;
    HDC fDc;
    HBITMAP fBitmap;
    HGDIOBJ fPrevious;
};

} // namespace

// The model is built before the window is created, because CreateWindowExW already sends messages
// that reach OnMessage.
TLargeLogView::TLargeLogView(HWND Parent, int Id, THandlers Handlers)
    : fHandlers(std::move(Handlers)), fModel(*this, fShaper, kCacheSize) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without CS_DBLCLKS a second click would come as another WM_LBUTTONDOWN, and words could not
    // be chosen by WM_LBUTTONDBLCLK.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)); // IDC_IBEAM
    windowClass.lpszClassName = kClassName;
    // The class is registered once per process, so a second view finds it there already, which is
    // no error.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class of the log view");
    }
    // It clips its siblings: the main window's notice over its corner stays
    // on top when the view paints.
    CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                    WS_CHILD | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0, 0, Parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr),
                    this);
    // The handle comes from WM_NCCREATE, which WindowProcedure handles during the call above, and
    // not from the call's result.
    if (fWindow == nullptr) {
        throw Exception("Cannot create the log view");
    }
    // Gives the bar its first state: with no log open it is shown disabled.
    BarChanged();
}

TLargeLogView::~TLargeLogView() {
    // The model closes while the window still exists, since the host methods it may call use
    // fWindow. Clearing the user data next sends the messages of DestroyWindow to the default
    // procedure instead of to an object that is being destroyed.
    fModel.Close();
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
}

void TLargeLogView::SetBounds(const RECT& Bounds) {
    // WM_SIZE lays out again.
    MoveWindow(fWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
               Bounds.bottom - Bounds.top, TRUE);
}

void TLargeLogView::SetFont(HFONT Font) {
    // The shaper gets the font before the model is told, so that a new layout measures with it. A
    // caret's height is fixed when it is created, so a focused view makes a new one; it stays
    // hidden until PlaceCaret shows it.
    fShaper.SetFont(Font);
    fModel.LayoutChanged();
    if (fFocused) {
        CreateCaret(fWindow, nullptr, 1, static_cast<int>(fShaper.LineHeight()));
    }
}

void TLargeLogView::SetViewport() {
    RECT client{};
    GetClientRect(fWindow, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    fModel.SetViewport(client.right, client.bottom, kMarginX, kMarginY);
}

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    // The model learns the size first, so that the log is laid out for the present window.
    SetViewport();
    fModel.Open(std::move(Document));
}

std::u16string TLargeLogView::VisibleText() {
    const std::vector<std::u16string> rows = fModel.VisibleRows();
    std::u16string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The break goes between rows and not after the last: rows "a" and "b" give four units.
        text += (i > 0 ? u"\r\n" : u"") + rows[i];
    }
    return text;
}

// ---- The host's side ----------------------------------------------------------

void TLargeLogView::BarChanged() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL greys the bar out instead of hiding it when there is nothing to scroll.
    // Hiding it would widen the client area and so change where the rows wrap.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    if (fModel.IsOpen()) {
        // Positions run from 0 to BarMaximum(): the bar's maximum is a page
        // beyond the last position.
        const int page = fModel.BarPageStep();
        info.nPage = static_cast<UINT>(page);
        // With BarMaximum() 100 and a page of 20, nMax is 119, and Windows stops the thumb at 119
        // - 20 + 1 = 100.
        info.nMax = fModel.BarMaximum() + page - 1;
        info.nPos = fModel.BarValue();
    }
    SetScrollInfo(fWindow, SB_VERT, &info, TRUE);
}

void TLargeLogView::PutOnClipboard(std::u16string_view Selected) {
    PutTextOnClipboard(fWindow, Selected);
}

void TLargeLogView::Post(std::function<void()> Step) {
    // The step is queued before the message is posted; it runs once the message loop gets to that
    // message, not inside the model's call.
    fPosted.push_back(std::move(Step));
    PostMessageW(fWindow, kRunPosted, 0, 0);
}

void TLargeLogView::RunPosted() {
    while (!fPosted.empty()) {
        // The step leaves the queue before it runs, so one that opens a nested message loop is not
        // started twice. If it throws, the steps behind it stay queued and run at the next
        // kRunPosted. One message may empty the whole queue, so later ones can find nothing to do.
        const std::function<void()> step = std::move(fPosted.front());
        fPosted.pop_front();
        step();
    }
}

void TLargeLogView::LogChanged(const std::string& FileName) {
    // The drag and its timer end before the owner is told, so that no scrolling goes on if the
    // handler runs a message loop.
    StopDrag();
    if (fHandlers.FileChanged) {
        fHandlers.FileChanged(Utf16FromUtf8(FileName));
    }
}

// ---- The window ---------------------------------------------------------------

LRESULT CALLBACK TLargeLogView::WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                                LPARAM LParam) {
    // CreateWindowExW was given this as its parameter. It is stored now because OnMessage needs
    // fWindow from the first message it gets.
    if (Message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* view = static_cast<TLargeLogView*>(create->lpCreateParams);
        view->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<TLargeLogView*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    // Reached by messages that come before WM_NCCREATE or after the destructor has cleared the
    // pointer.
    if (view == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    // The model and the owner's handlers may throw, and an exception must not unwind through the
    // system code that calls a window procedure.
    return Guarded(GetAncestor(Window, GA_ROOT), LRESULT{0},
                   [&] { return view->OnMessage(Message, WParam, LParam); });
}

LRESULT TLargeLogView::OnMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    // Meaningful for the mouse messages that use it. The macros keep the sign: during a captured
    // drag a point 5 pixels above the window has y == -5, where LOWORD or HIWORD would give 65531.
    const POINT point{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    switch (Message) {
    case WM_SIZE:
        SetViewport();
        return 0;
    case WM_ERASEBKGND:
        // Says the background is erased. Paint fills the whole area in its buffer, and erasing
        // here would make the window flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFONT:
        SetFont(reinterpret_cast<HFONT>(WParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(fShaper.Font());
    case WM_VSCROLL:
        BarScrolled(LOWORD(WParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // Three lines when the setting cannot be read. A setting of whole pages is passed to the
        // model as -1.
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        fModel.Wheel(GET_WHEEL_DELTA_WPARAM(WParam),
                     lines == WHEEL_PAGESCROLL ? -1 : static_cast<int>(lines));
        return 0;
    }
    case WM_GETDLGCODE: {
        // In a dialog-style message loop the arrows would otherwise move the focus to another
        // control. LParam is null when the query is not about a particular message.
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // Esc is the view's while it has something to stop.
        const auto* message = reinterpret_cast<const MSG*>(LParam);
        if (message != nullptr && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE &&
            (fModel.WaitingForLine() || fModel.Finding() || fModel.Counting())) {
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
        SetFocus(fWindow);
        if (fModel.IsOpen()) {
            // Capture keeps the moves and the button's release coming here when the mouse leaves
            // the window.
            SetCapture(fWindow);
            fDragPoint = point;
            if (Message == WM_LBUTTONDBLCLK) {
                // Windows sends down, up, double-click, up, so the model has already had a Press
                // and a Release at this place.
                fModel.DoubleClick(point.x, point.y);
            } else {
                fModel.Press(point.x, point.y, (WParam & MK_SHIFT) != 0);
            }
        }
        return 0;
    case WM_MOUSEMOVE:
        if (fModel.Dragging()) {
            fDragPoint = point;
            // Held beyond the top or the bottom, the drag goes on scrolling
            // on a timer.
            RECT client{};
            GetClientRect(fWindow, &client);
            // With a client height of 400, y == 399 is inside and y == 400 is beyond. Only the
            // vertical position counts. Setting the timer again under the same id restarts it and
            // adds no second one.
            if (point.y < 0 || point.y >= client.bottom) {
                SetTimer(fWindow, kAutoScrollTimer, kAutoScrollMs, nullptr);
            } else {
                KillTimer(fWindow, kAutoScrollTimer);
            }
            fModel.Drag(point.x, point.y);
        }
        return 0;
    case WM_LBUTTONUP:
        StopDrag();
        // ReleaseCapture sends WM_CAPTURECHANGED, which calls StopDrag a second time.
        if (GetCapture() == fWindow) {
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture can go to another window with the button still down; the drag ends here
        // because no WM_LBUTTONUP may follow.
        StopDrag();
        return 0;
    case WM_SETFOCUS:
        fFocused = true;
        // The system has one caret for all windows of a thread, so it is made on gaining the focus
        // and destroyed on losing it. The repaint places it.
        CreateCaret(fWindow, nullptr, 1, static_cast<int>(fShaper.LineHeight()));
        Redraw();
        return 0;
    case WM_KILLFOCUS:
        fFocused = false;
        DestroyCaret();
        Redraw();
        return 0;
    case WM_TIMER:
        if (WParam == kPollTimer) {
            fModel.Poll();
        } else if (WParam == kAutoScrollTimer && fModel.Dragging()) {
            // A mouse held still sends no moves, so the last point is replayed. Dragging() is
            // tested because KillTimer does not remove a WM_TIMER already in the queue.
            fModel.Drag(fDragPoint.x, fDragPoint.y);
        }
        return 0;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(VisibleText().size());
    case WM_GETTEXT: {
        // A size of 0 must stop here: WParam - 1 would wrap round to a huge count.
        if (WParam == 0 || LParam == 0) {
            return 0;
        }
        const std::u16string text = VisibleText();
        // WParam counts the terminator too: a buffer of 10 units gets 9 units of a text of 25 and
        // the null, and 9 is returned.
        const std::size_t count = std::min<std::size_t>(text.size(), WParam - 1);
        auto* buffer = reinterpret_cast<wchar_t*>(LParam);
        std::memcpy(buffer, text.data(), count * sizeof(wchar_t));
        buffer[count] = L'\0';
        return static_cast<LRESULT>(count);
    }
    case WM_SETTEXT:
        // Reports success but stores nothing; WM_GETTEXT answers from the rows on screen.
        return TRUE;
    case kRunPosted:
        RunPosted();
        return 0;
    default:
        return DefWindowProcW(fWindow, Message, WParam, LParam);
    }
}

void TLargeLogView::KeyDown(WPARAM Key) {
    // A negative state means the key is down, as of the message being handled.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // These keys are not in kKeys, so the loop below does not act on them a second time. Letter
    // keys arrive as capitals whether or not Shift is held.
    if (control && (Key == 'C' || Key == VK_INSERT)) {
        fModel.Key(EViewKey::Copy, shift, control);
    } else if (control && Key == 'A') {
        fModel.Key(EViewKey::SelectAll, shift, control);
    }
    for (const auto& [key, viewKey] : kKeys) {
        if (key == Key) {
            fModel.Key(viewKey, shift, control);
        }
    }
}

void TLargeLogView::BarScrolled(int Code) {
    // Cut to 16 bits, a position of 70000 would arrive as 4464.
    if (Code == SB_THUMBTRACK || Code == SB_THUMBPOSITION) {
        // The 32-bit position: the message carries only 16 bits of it.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(fWindow, SB_VERT, &info);
        fModel.BarMoved(info.nTrackPos);
    }
    for (const auto& [code, action] : kBarActions) {
        if (code == Code) {
            fModel.BarAction(action);
        }
    }
}

// May be called with no drag running, as WM_CAPTURECHANGED and LogChanged do; stopping a timer
// that is not set has no effect.
void TLargeLogView::StopDrag() noexcept {
    fModel.Release();
    KillTimer(fWindow, kAutoScrollTimer);
}

// ---- Painting -----------------------------------------------------------------

void TLargeLogView::Paint() {
    const TPaint paint(fWindow);
    const RECT& area = paint.Area();
    // Returning is enough: BeginPaint has already marked the window as painted.
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    const TBackBuffer buffer(paint.Dc(), area);
    HDC dc = buffer.Dc();
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ previous = SelectObject(dc, fShaper.Font());
    SetBkMode(dc, TRANSPARENT);
    const TRowColours colours{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHTTEXT),
                              GetSysColor(COLOR_HIGHLIGHT)};
    const std::vector<TPaintRow> rows = fModel.PaintRows(fFocused);
    for (const TPaintRow& row : rows) {
        const int top = static_cast<int>(row.Row.Top);
        // Skips rows outside the area to repaint. With rows 16 high and an area from 32 to 48, a
        // row at 16 ends where the area starts and is left out.
        if (top < area.bottom && top + fShaper.LineHeight() > area.top) {
            // The cast holds because the model shapes its paragraphs with fShaper, whose Shape
            // makes this type.
            static_cast<const TGdiShapedParagraph&>(row.Row.Laid->Shaped())
                .DrawRow(dc, row.Row.Row, kMarginX, top, row.SelectedFrom, row.SelectedTo, colours);
        }
    }
    // Background work shows its progress inside the view, at the top right
    // (the lower right corner is the not-text notice's); what the last find
    // did goes under it.
    RECT client{};
    GetClientRect(fWindow, &client);
    POINT corner{client.right - kBadgeInset, client.top + kBadgeInset};
    std::u16string badges;
    // Drawn after the rows, so the badges lie on top of them. An empty badge takes no space: with
    // no work in progress, the find badge moves up into the corner.
    for (const std::u16string& badge : {fModel.ProgressBadge(), fModel.FindBadge()}) {
        if (!badge.empty()) {
            corner.y = PaintBadge(dc, corner, badge) + kBadgeInset;
            badges += (badges.empty() ? u"" : u"\r\n") + badge;
        }
    }
    NameAfterBadges(fWindow, fBadges, badges);
    // The font comes out of the buffer's DC before that DC is deleted.
    SelectObject(dc, previous);
    buffer.Show();
    PlaceCaret(rows);
}

// Corner is the box's top right corner, and the font is the one Paint selected. A text of 50 by 16
// at (296, 4) gives a box from x 234 to 296 and y 4 to 26; the returned 26 plus the inset puts the
// next badge at 30.
LONG TLargeLogView::PaintBadge(HDC Dc, POINT Corner, const std::u16string& Badge) const {
    SIZE size{};
    GetTextExtentPoint32W(Dc, Wide(Badge), static_cast<int>(Badge.size()), &size);
    RECT box{Corner.x - size.cx - 2 * kBadgePadX, Corner.y, Corner.x,
             Corner.y + size.cy + 2 * kBadgePadY};
    FillRect(Dc, &box, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(Dc, &box, GetSysColorBrush(COLOR_INFOTEXT));
    SetTextColor(Dc, GetSysColor(COLOR_INFOTEXT));
    // DT_NOPREFIX draws an ampersand as it is instead of underlining the next character.
    DrawTextW(Dc, Wide(Badge), static_cast<int>(Badge.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return box.bottom;
}

void TLargeLogView::PlaceCaret(const std::vector<TPaintRow>& Rows) const {
    if (!fFocused) {
        return;
    }
    // Off the window, where the caret stays when none of the rows holds it.
    POINT place{-1000, -1000};
    for (const TPaintRow& row : Rows) {
        if (row.Caret) {
            // CaretX counts from the row's left edge, so the margin that DrawRow was given is
            // added.
            place = {kMarginX + static_cast<LONG>(row.Row.Laid->CaretX(row.Row.Row, *row.Caret)),
                     static_cast<LONG>(row.Row.Top)};
        }
    }
    SetCaretPos(place.x, place.y);
    // A new caret starts hidden and needs this call; repeating it at later paints does no harm,
    // since shows do not add up.
    ShowCaret(fWindow);
}

} // namespace vortelle
