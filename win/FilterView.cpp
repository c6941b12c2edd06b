/*
 * Gives a filter model its Win32 child window: input messages become calls on fModel, and the rows
 * and badge it returns are painted. The model calls back through the host methods, which set the
 * scroll bar, fill the clipboard, queue steps or pass events to the optional handlers. Vertical
 * position belongs to the model; the sideways offset fAcross and the widest row fWidest belong to
 * the view. SetFont must have measured the font before rows get their real height. Messages enter
 * through WindowProcedure, which shows an exception in an error box and does not let it reach the
 * system.
 */
#include "win/FilterView.h"

#include "crypto/CryptBase.h"
#include "win/BadgeName.h"
#include "win/Clipboard.h"
#include "win/ErrorBox.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace vortelle {

namespace {

// The text's distance from the edges, as the memo's.
constexpr int kMargin = 4;
// Posted to run the steps the model queued after the current message.
constexpr UINT kRunPosted = WM_USER + 1;
// Keys that mean the same with or without Ctrl; the combinations with Ctrl are picked out in
// KeyDown.
constexpr std::pair<WPARAM, EFilterKey> kKeys[] = {
    {VK_UP, EFilterKey::Up},        {VK_DOWN, EFilterKey::Down},
    {VK_PRIOR, EFilterKey::PageUp}, {VK_NEXT, EFilterKey::PageDown},
    {VK_HOME, EFilterKey::Home},    {VK_END, EFilterKey::End},
    {VK_RETURN, EFilterKey::Enter}, {VK_ESCAPE, EFilterKey::Escape},
};

// Works because wchar_t has 16 bits on Windows. The pointer is valid only as long as Shown lives
// unchanged.
LPCWSTR Wide(const std::u16string& Shown) noexcept {
    return reinterpret_cast<LPCWSTR>(Shown.c_str());
}

// The high bit of the state means pressed, which makes the signed result negative. GetKeyState
// tells the state as of the message being handled, not of this very moment.
bool Held(int Key) noexcept {
    return GetKeyState(Key) < 0;
}

} // namespace

TFilterView::TFilterView(HWND Parent, int Id, THandlers Handlers)
    : fHandlers(std::move(Handlers)), fModel(*this) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Parent, GWLP_HINSTANCE));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Without this style the window would get no WM_LBUTTONDBLCLK.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    // A class that is already there is no error, so that a second view can be made.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class");
    }
    // The window starts with no size and without WS_VISIBLE. Passing this lets WindowProcedure
    // find the view while the call is still running.
    fWindow = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                              WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | WS_CLIPSIBLINGS, 0,
                              0, 0, 0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                              instance, this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the window");
    }
}

TFilterView::~TFilterView() {
    // The model is stopped while the window still exists. Clearing the user data then sends the
    // messages of DestroyWindow to the default procedure and not to a view being torn down.
    fModel.Stop();
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
}

void TFilterView::SetBounds(const RECT& Bounds) {
    MoveWindow(fWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
               Bounds.bottom - Bounds.top, TRUE);
}

void TFilterView::SetFont(HFONT Font) {
    fFont = Font;
    HDC dc = GetDC(fWindow);
    // The metrics are those of the font selected into the DC; the previous one is put back before
    // the DC is released. The view keeps the handle for painting, so the font must outlive its use
    // here.
    const HGDIOBJ previous = SelectObject(dc, Font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(fWindow, dc);
    // At least 1, so the row height and the sideways step are never 0.
    fRowHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    fCharWidth = std::max<int>(1, metrics.tmAveCharWidth);
    SetViewport();
}

void TFilterView::SetViewport() {
    RECT client{};
    GetClientRect(fWindow, &client);
    // The rows start below the badge's first line.
    fModel.SetViewport(client.bottom, fRowHeight + 6 + 2 * kMargin, kMargin, fRowHeight);
    SyncAcross();
    Redraw();
}

// ---- The host's side ----------------------------------------------------------

void TFilterView::BarChanged() {
    // Windows lets the thumb go up to nMax - nPage + 1. With a BarMaximum() of 100 and a page of
    // 20, nMax is 119 and the last position is 100. SIF_DISABLENOSCROLL greys the bar when there
    // is nothing to scroll, so it does not vanish and change the client width.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    // Positions run from 0 to BarMaximum(): the bar's maximum is a page
    // beyond the last position.
    const int page = std::max(1, fModel.BarPageStep());
    info.nPage = static_cast<UINT>(page);
    info.nMax = fModel.BarMaximum() + page - 1;
    info.nPos = fModel.BarValue();
    SetScrollInfo(fWindow, SB_VERT, &info, TRUE);
    // Widths measured for an earlier filter mean nothing once the model is closed.
    if (!fModel.IsOpen()) {
        fWidest = 0;
        fAcross = 0;
    }
    SyncAcross();
}

void TFilterView::PutOnClipboard(std::u16string_view Selected) {
    PutTextOnClipboard(fWindow, Selected);
}

// Puts off a step until the current message is done. The queue keeps the steps in order, and the
// message only wakes the loop that runs them.
void TFilterView::Post(std::function<void()> Step) {
    fPosted.push_back(std::move(Step));
    PostMessageW(fWindow, kRunPosted, 0, 0);
}

void TFilterView::FindEnded(bool Found, const std::u16string& Needle) {
    if (fHandlers.FindFinished) {
        fHandlers.FindFinished(Found, Needle);
    }
}

void TFilterView::ChooseLine(std::uint64_t Number) {
    if (fHandlers.LineChosen) {
        fHandlers.LineChosen(Number);
    }
}

void TFilterView::AskToLeave() {
    if (fHandlers.LeaveAsked) {
        fHandlers.LeaveAsked();
    }
}

void TFilterView::LogChanged() {
    if (fHandlers.FileChanged) {
        fHandlers.FileChanged();
    }
}

// ---- The window ---------------------------------------------------------------

LRESULT CALLBACK TFilterView::WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                              LPARAM LParam) {
    // WM_NCCREATE brings the pointer given to CreateWindowExW. fWindow is set here already because
    // messages handled before that call returns use it. Messages that come before this one find no
    // view and get the default handling.
    if (Message == WM_NCCREATE) {
        auto* view = static_cast<TFilterView*>(
            reinterpret_cast<const CREATESTRUCTW*>(LParam)->lpCreateParams);
        view->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<TFilterView*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (view == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(GetAncestor(Window, GA_ROOT), LRESULT{0},
                   [&] { return view->OnMessage(Message, WParam, LParam); });
}

LRESULT TFilterView::OnMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    // Signed, since a drag with the mouse captured can go above the window and give a negative y.
    // It has a meaning only in the mouse button and move messages.
    const int y = GET_Y_LPARAM(LParam);
    switch (Message) {
    case WM_SIZE:
        SetViewport();
        return 0;
    case WM_ERASEBKGND:
        // Says the background is done: Paint fills the whole client area itself, and erasing first
        // would flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFONT:
        SetFont(reinterpret_cast<HFONT>(WParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(fFont);
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scrolled(Message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(WParam));
        return 0;
    case WM_MOUSEWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        // A turn away from the user is positive but scrolls up, hence the minus: 120 at 3 lines
        // gives -3 rows. The cap of 20 also covers the setting for a page a notch, which arrives
        // as the largest UINT.
        fModel.ScrollRows(-GET_WHEEL_DELTA_WPARAM(WParam) * static_cast<int>(std::min(lines, 20U)) /
                          WHEEL_DELTA);
        return 0;
    }
    case WM_GETDLGCODE:
        // Enter and Esc are the view's: they choose a line and leave.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE;
    case WM_KEYDOWN:
        KeyDown(WParam);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(fWindow);
        // With the capture the moves keep coming when the pointer leaves the window, until the
        // button is released.
        SetCapture(fWindow);
        fModel.Press(y, (WParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        // The capture test leaves out moves whose button went down in another window.
        if ((WParam & MK_LBUTTON) != 0 && GetCapture() == fWindow) {
            fModel.Drag(y);
        }
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK:
        fModel.DoubleClick(y);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        fFocused = Message == WM_SETFOCUS;
        Redraw();
        return 0;
    case WM_TIMER:
        if (WParam == kPollTimer) {
            fModel.Poll();
        }
        return 0;
    case kRunPosted:
        // Each step is moved out and removed before it runs, so it may queue others, and one that
        // throws is not run again. One message may run steps queued by several; the later messages
        // then find the queue empty.
        while (!fPosted.empty()) {
            const std::function<void()> step = std::move(fPosted.front());
            fPosted.pop_front();
            step();
        }
        return 0;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(VisibleText().size());
    case WM_GETTEXT: {
        const std::u16string text = VisibleText();
        // WParam counts the terminating null too, so 0 leaves no room even for that, and WParam -
        // 1 below would wrap around.
        if (WParam == 0) {
            return 0;
        }
        const std::size_t copied = std::min<std::size_t>(text.size(), WParam - 1);
        std::copy_n(text.begin(), copied, reinterpret_cast<char16_t*>(LParam));
        reinterpret_cast<char16_t*>(LParam)[copied] = u'\0';
        return static_cast<LRESULT>(copied);
    }
    default:
        return DefWindowProcW(fWindow, Message, WParam, LParam);
    }
}

void TFilterView::KeyDown(WPARAM Key) {
    // Sideways scrolling is the view's own, so these two keys do not reach the model.
    if (Key == VK_LEFT || Key == VK_RIGHT) {
        ScrollAcross(fAcross + (Key == VK_LEFT ? -4 : 4) * fCharWidth);
        return;
    }
    std::optional<EFilterKey> key;
    if (Held(VK_CONTROL) && (Key == 'C' || Key == VK_INSERT)) {
        key = EFilterKey::Copy;
    } else if (Held(VK_CONTROL) && Key == 'A') {
        key = EFilterKey::SelectAll;
    }
    for (const auto& [code, filterKey] : kKeys) {
        if (code == Key) {
            key = filterKey;
        }
    }
    if (key) {
        fModel.Key(*key, Held(VK_SHIFT));
    }
}

void TFilterView::Scrolled(int Bar, int Code) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(fWindow, Bar, &info);
    if (Bar == SB_HORZ) {
        const int page = static_cast<int>(info.nPage);
        // Indexed by the scroll code, so the order must stay that of SB_LINELEFT (0) to SB_RIGHT
        // (7): line, page, the two thumb codes, then the ends. ScrollAcross limits what goes
        // beyond the range. The test below keeps out SB_ENDSCROLL, which is 8.
        const int to[] = {info.nPos - 4 * fCharWidth,
                          info.nPos + 4 * fCharWidth,
                          info.nPos - page,
                          info.nPos + page,
                          info.nTrackPos,
                          info.nTrackPos,
                          0,
                          info.nMax};
        if (Code >= SB_LINELEFT && Code <= SB_RIGHT) {
            ScrollAcross(to[Code]);
        }
        return;
    }
    // One row less than is visible, so a row of the old page stays in sight.
    const std::int64_t page = std::max(1, static_cast<int>(fModel.VisibleRows().size()) - 1);
    switch (Code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        fModel.ScrollRows(Code == SB_LINEUP ? -1 : 1);
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        fModel.ScrollRows(Code == SB_PAGEUP ? -page : page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // nTrackPos has 32 bits, while the position in the message itself has only 16.
        fModel.BarMoved(info.nTrackPos);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        fModel.BarMoved(Code == SB_TOP ? 0 : fModel.BarMaximum());
        break;
    default:
        break;
    }
}

void TFilterView::ScrollAcross(int To) {
    RECT client{};
    GetClientRect(fWindow, &client);
    // With a widest row of 1000 and a client width of 600 the limit is 1000 + 8 - 600 = 408, the
    // same last position the bar gets in SyncAcross (1007 - 600 + 1).
    fAcross = std::clamp(To, 0, std::max<int>(0, fWidest + 2 * kMargin - client.right));
    SyncAcross();
    Redraw();
}

void TFilterView::SyncAcross() {
    RECT client{};
    GetClientRect(fWindow, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMax = std::max(0, fWidest + 2 * kMargin - 1);
    info.nPage = static_cast<UINT>(std::max<LONG>(1, client.right));
    info.nPos = fAcross;
    SetScrollInfo(fWindow, SB_HORZ, &info, TRUE);
}

// The text other programs get through WM_GETTEXT: the rows on screen, without the badge, which
// NameAfterBadges sets as the window's name.
std::u16string TFilterView::VisibleText() {
    std::u16string text;
    for (const std::u16string& row : fModel.VisibleRows()) {
        text += (text.empty() ? u"" : u"\r\n") + row;
    }
    return text;
}

// ---- Painting -----------------------------------------------------------------

void TFilterView::Paint() {
    PAINTSTRUCT paint{};
    HDC target = BeginPaint(fWindow, &paint);
    RECT client{};
    GetClientRect(fWindow, &client);
    // Drawn into a bitmap first, so a scroll does not flicker.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, std::max<LONG>(1, client.right),
                                            std::max<LONG>(1, client.bottom));
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const HGDIOBJ oldFont = SelectObject(dc, fFont);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const int widest = fWidest;
    // Must equal the top that SetViewport gives the model, or clicks would hit other rows than
    // those drawn.
    int top = fRowHeight + 6 + 2 * kMargin;
    for (TFilterPaintRow& row : fModel.PaintRows()) {
        RECT box{0, top, client.right, top + fRowHeight};
        top += fRowHeight;
        if (row.Selected) {
            FillRect(dc, &box, GetSysColorBrush(fFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        SetTextColor(
            dc, GetSysColor(row.Selected && fFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const auto units = static_cast<int>(row.Text->size());
        RECT text{kMargin - fAcross, box.top, client.right, box.bottom};
        DrawTextW(dc, Wide(*row.Text), units, &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
        // Measured with tabs expanded as in the drawing. Only painted rows are measured, so the
        // sideways range grows as wider rows come into sight.
        RECT measured{0, 0, 0, 0};
        DrawTextW(dc, Wide(*row.Text), units, &measured,
                  DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
        fWidest = std::max<int>(fWidest, measured.right);
        if (row.Current && fFocused) {
            DrawFocusRect(dc, &box);
        }
    }
    // The badge above the rows: the filter, its lines, and what a find does.
    const std::u16string badge = fModel.BadgeText();
    NameAfterBadges(fWindow, fBadge, badge);
    if (!badge.empty()) {
        RECT size{0, 0, 0, 0};
        DrawTextW(dc, Wide(badge), static_cast<int>(badge.size()), &size,
                  DT_NOPREFIX | DT_CALCRECT);
        // The 12 and 6 added to the measured size are the padding that InflateRect takes off again
        // (6 and 3 a side), so the text fits exactly. Drawn after the rows, a badge of several
        // lines covers the first of them.
        RECT box{client.right - size.right - 12 - kMargin, kMargin, client.right - kMargin,
                 kMargin + size.bottom + 6};
        FillRect(dc, &box, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_INFOTEXT));
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&box, -6, -3);
        DrawTextW(dc, Wide(badge), static_cast<int>(badge.size()), &box, DT_NOPREFIX);
    }
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // The old objects go back first, because a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(fWindow, &paint);
    // The bar is set only after EndPaint and only when the width grew, so a plain repaint does not
    // touch it.
    if (fWidest != widest) {
        SyncAcross();
    }
}

} // namespace vortelle
