#include "win/PaneView.h"

#include "crypto/CryptBase.h"
#include "view/EditText.h"
#include "view/LevelColours.h"
#include "win/ErrorBox.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace vortelle {

namespace {

// The text's distance from the left and right edges, and from the top and
// bottom, as in the edit control.
constexpr int kMarginX = 4;
constexpr int kMarginY = 1;
// The scrolling of a drag held beyond the top or the bottom: a row this
// often, on a timer beside the model's poll.
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT kAutoScrollMs = 50;

// The keys the pane acts on; a key marked Control only with Ctrl held.
constexpr struct {
    WPARAM Key;
    bool Control;
    EViewKey View;
} kKeys[] = {
    {VK_HOME, false, EViewKey::Home},    {VK_END, false, EViewKey::End},
    {VK_UP, false, EViewKey::Up},        {VK_DOWN, false, EViewKey::Down},
    {VK_PRIOR, false, EViewKey::PageUp}, {VK_NEXT, false, EViewKey::PageDown},
    {VK_LEFT, false, EViewKey::Left},    {VK_RIGHT, false, EViewKey::Right},
    {VK_RETURN, false, EViewKey::Enter}, {VK_ESCAPE, false, EViewKey::Escape},
    {'C', true, EViewKey::Copy},         {VK_INSERT, true, EViewKey::Copy},
    {'A', true, EViewKey::SelectAll},
};
// A scroll bar's codes; the horizontal bar's have the same values.
constexpr std::pair<int, EBarAction> kBarActions[] = {
    {SB_LINEUP, EBarAction::RowUp},  {SB_LINEDOWN, EBarAction::RowDown},
    {SB_PAGEUP, EBarAction::PageUp}, {SB_PAGEDOWN, EBarAction::PageDown},
    {SB_TOP, EBarAction::ToStart},   {SB_BOTTOM, EBarAction::ToEnd},
};

// BeginPaint and EndPaint around a paint drawn into the system's buffer of
// the area to paint, so that a scroll does not flicker, and put on the window
// at the end, whatever the drawing throws.
class TBufferedPaint {
public:
    explicit TBufferedPaint(HWND Window)
        : fWindow(Window), fTarget(BeginPaint(Window, &fPaint)),
          fBuffer(
              BeginBufferedPaint(fTarget, &fPaint.rcPaint, BPBF_COMPATIBLEBITMAP, nullptr, &fDc)) {}
    ~TBufferedPaint() {
        if (fBuffer != nullptr) {
            EndBufferedPaint(fBuffer, TRUE);
        }
        EndPaint(fWindow, &fPaint);
    }
    TBufferedPaint(const TBufferedPaint&) = delete;
    TBufferedPaint& operator=(const TBufferedPaint&) = delete;
    HDC Dc() const noexcept { return fBuffer != nullptr ? fDc : fTarget; }
    const RECT& Area() const noexcept { return fPaint.rcPaint; }

private:
    HWND fWindow;
    PAINTSTRUCT fPaint{};
    HDC fTarget;
    HDC fDc = nullptr;
    HPAINTBUFFER fBuffer;
};

TRgb Rgb(COLORREF Colour) noexcept {
    return {GetRValue(Colour), GetGValue(Colour), GetBValue(Colour)};
}

COLORREF Ref(TRgb Colour) noexcept {
    return RGB(Colour.R, Colour.G, Colour.B);
}

// The text colours of levels over the window's background and over a
// selection's background Selection, whose own text colour is SelectionText.
TLevelPalette SystemLevelPalette(int Selection, int SelectionText) noexcept {
    return TLevelPalette(Rgb(GetSysColor(COLOR_WINDOW)), Rgb(GetSysColor(COLOR_WINDOWTEXT)),
                         Rgb(GetSysColor(Selection)), Rgb(GetSysColor(SelectionText)));
}

} // namespace

TPaneView::TPaneView(HWND Parent, int Id, const TGdiParagraphShaper& Shaper) : fShaper(Shaper) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Parent, GWLP_HINSTANCE));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)); // IDC_IBEAM
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class of the log view");
    }
    // It clips its siblings: the main window's notice over its corner stays
    // on top when the pane paints.
    CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                    WS_CHILD | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0,
                    0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), instance, this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the log view");
    }
    BufferedPaintInit();
    fRuler = std::make_unique<TRulerStrip>(fWindow, [this]() -> TRulerModel* {
        return fModel != nullptr && fModel->IsOpen() ? fModel->Ruler() : nullptr;
    });
}

TPaneView::~TPaneView() {
    fRuler.reset();
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
    BufferedPaintUnInit();
}

void TPaneView::SetModel(TPaneModel* Model) {
    StopDrag();
    SetPolling(false);
    fModel = Model;
    if (fModel != nullptr) {
        SetViewport();
        BarChanged();
    } else {
        RECT client{};
        GetClientRect(fWindow, &client);
        fTextWidth = fRuler->Place(client, false);
    }
    Redraw(false);
}

void TPaneView::LayoutChanged() {
    if (fModel != nullptr) {
        fModel->LayoutChanged();
    }
    if (fFocused) {
        CreateCaret(fWindow, nullptr, 1, static_cast<int>(fShaper.LineHeight()));
    }
}

void TPaneView::SetViewport() {
    RECT client{};
    GetClientRect(fWindow, &client);
    fTextWidth = fRuler->Place(client, fModel->Ruler() != nullptr);
    fModel->SetViewport(fTextWidth, client.bottom, kMarginX, kMarginY);
}

// ---- The host's side ----------------------------------------------------------

void TPaneView::BarChanged() {
    if (fModel == nullptr) {
        return;
    }
    // Positions run from 0 to the maximum: the bar's own maximum is a page
    // beyond the last position. The horizontal bar hides while its range
    // fits in a page; showing it resizes the pane, whose model then calls
    // here again, so it is set last.
    const auto set = [this](int Bar, int Maximum, int Page, int Value) {
        Page = std::max(1, Page);
        const UINT mask = SIF_ALL | (Bar == SB_VERT ? SIF_DISABLENOSCROLL : 0);
        const SCROLLINFO info{sizeof info, mask, 0, Maximum + Page - 1, static_cast<UINT>(Page),
                              Value,       0};
        SetScrollInfo(fWindow, Bar, &info, TRUE);
    };
    set(SB_VERT, fModel->BarMaximum(), fModel->BarPageStep(), fModel->BarValue());
    fAcrossMaximum = fModel->AcrossMaximum();
    set(SB_HORZ, fAcrossMaximum, fModel->AcrossPageStep(), fModel->AcrossValue());
}

// ---- The window ---------------------------------------------------------------

LRESULT CALLBACK TPaneView::WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam) {
    if (Message == WM_NCCREATE) {
        auto* view =
            static_cast<TPaneView*>(reinterpret_cast<const CREATESTRUCTW*>(LParam)->lpCreateParams);
        view->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<TPaneView*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (view == nullptr || view->fModel == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(GetAncestor(Window, GA_ROOT), LRESULT{0},
                   [&] { return view->OnMessage(Message, WParam, LParam); });
}

LRESULT TPaneView::OnMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    const POINT point{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    switch (Message) {
    case WM_SIZE:
        SetViewport();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scrolled(Message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(WParam));
        return 0;
    case WM_MOUSEWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        fModel->Wheel(GET_WHEEL_DELTA_WPARAM(WParam),
                      lines == WHEEL_PAGESCROLL ? -1 : static_cast<int>(lines));
        return 0;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // Esc and Enter are the pane's while its model wants them (an Esc
        // with something to stop); else they go to the dialog-like owner.
        const auto* message = reinterpret_cast<const MSG*>(LParam);
        if (message != nullptr && message->message == WM_KEYDOWN &&
            ((message->wParam == VK_ESCAPE && fModel->Wants(EViewKey::Escape)) ||
             (message->wParam == VK_RETURN && fModel->Wants(EViewKey::Enter)))) {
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
        if (fModel->IsOpen()) {
            SetCapture(fWindow);
            fDragPoint = point;
            if (Message == WM_LBUTTONDBLCLK) {
                fModel->DoubleClick(point.x, point.y);
            } else {
                fModel->Press(point.x, point.y, (WParam & MK_SHIFT) != 0);
            }
        }
        return 0;
    case WM_MOUSEMOVE:
        MouseMoved(point);
        return 0;
    case WM_LBUTTONUP:
        // The drag stops as the capture goes.
        if (GetCapture() == fWindow) {
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        StopDrag();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        fFocused = Message == WM_SETFOCUS;
        if (fFocused) {
            CreateCaret(fWindow, nullptr, 1, static_cast<int>(fShaper.LineHeight()));
        } else {
            DestroyCaret();
        }
        Redraw(false);
        return 0;
    case WM_TIMER:
        if (WParam == kPollTimer) {
            fModel->Poll();
        } else if (WParam == kAutoScrollTimer && fModel->Dragging()) {
            fModel->Drag(fDragPoint.x, fDragPoint.y);
        }
        return 0;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(JoinedByCrLf(fModel->VisibleRows()).size());
    case WM_GETTEXT: {
        if (WParam == 0 || LParam == 0) {
            return 0;
        }
        auto* const buffer = reinterpret_cast<char16_t*>(LParam);
        const std::size_t count = JoinedByCrLf(fModel->VisibleRows()).copy(buffer, WParam - 1);
        buffer[count] = u'\0';
        return static_cast<LRESULT>(count);
    }
    case kRunPosted:
        while (!fPosted.empty()) {
            const std::function<void()> step = std::move(fPosted.front());
            fPosted.pop_front();
            step();
        }
        return 0;
    default:
        return DefWindowProcW(fWindow, Message, WParam, LParam);
    }
}

void TPaneView::KeyDown(WPARAM Key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    for (const auto& key : kKeys) {
        if (key.Key == Key && (control || !key.Control)) {
            fModel->Key(key.View, shift, control);
            return;
        }
    }
}

void TPaneView::Scrolled(int Bar, int Code) {
    if (Code == SB_THUMBTRACK || Code == SB_THUMBPOSITION) {
        // The 32-bit position: the message carries only 16 bits of it.
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(fWindow, Bar, &info);
        if (Bar == SB_VERT) {
            fModel->BarMoved(info.nTrackPos);
        } else {
            fModel->AcrossMoved(info.nTrackPos);
        }
    }
    for (const auto& [code, action] : kBarActions) {
        if (code == Code && Bar == SB_VERT) {
            fModel->BarAction(action);
        } else if (code == Code) {
            fModel->AcrossAction(action);
        }
    }
}

void TPaneView::MouseMoved(POINT Point) {
    if (!fModel->Dragging()) {
        return;
    }
    fDragPoint = Point;
    // Held beyond the top or the bottom, the drag goes on scrolling on a
    // timer.
    RECT client{};
    GetClientRect(fWindow, &client);
    if (Point.y < 0 || Point.y >= client.bottom) {
        SetTimer(fWindow, kAutoScrollTimer, kAutoScrollMs, nullptr);
    } else {
        KillTimer(fWindow, kAutoScrollTimer);
    }
    fModel->Drag(Point.x, Point.y);
}

void TPaneView::StopDrag() noexcept {
    if (fModel != nullptr) {
        fModel->Release();
    }
    KillTimer(fWindow, kAutoScrollTimer);
}

// ---- Painting -----------------------------------------------------------------

void TPaneView::Paint() {
    const TBufferedPaint paint(fWindow);
    const RECT& area = paint.Area();
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    RECT client{};
    GetClientRect(fWindow, &client);
    HDC dc = paint.Dc();
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ previous = SelectObject(dc, fShaper.Font());
    SetBkMode(dc, TRANSPARENT);
    const int height = static_cast<int>(fShaper.LineHeight());
    const std::vector<TPaintRow> rows = fModel->PaintRows(fFocused);
    // Each row's text in its level's colour, where that is readable on the
    // background it is drawn on, else in the background's own text colour.
    // A row selected whole without the focus is on the face colour, whose
    // text colour is the window's.
    const TLevelPalette levels = SystemLevelPalette(COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT);
    const TLevelPalette greyed = SystemLevelPalette(COLOR_BTNFACE, COLOR_WINDOWTEXT);
    for (const TPaintRow& row : rows) {
        const int top = static_cast<int>(row.Row.Top);
        if (top >= area.bottom || top + height <= area.top) {
            continue;
        }
        TRowColours colours{Ref(levels.Text(row.Level)), Ref(levels.SelectedText(row.Level)),
                            GetSysColor(COLOR_HIGHLIGHT)};
        const RECT across{0, top, fTextWidth, top + height};
        if (row.Marked && !row.WholeRow) {
            // A marked row over the tint, its text in colours readable there.
            const HBRUSH tint = CreateSolidBrush(Ref(kMarkTint));
            FillRect(dc, &across, tint);
            DeleteObject(tint);
            colours.Text = Ref(levels.MarkedText(row.Level));
        }
        if (row.Context && !row.WholeRow) {
            // A filter's context rows (and separators) faded.
            colours.Text = Ref(FadedText(Rgb(colours.Text),
                                         row.Marked ? kMarkTint : Rgb(GetSysColor(COLOR_WINDOW))));
        }
        if (row.WholeRow) {
            // A row selected whole: greyed while the pane has not the focus.
            const int back = fFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
            FillRect(dc, &across, GetSysColorBrush(back));
            colours.SelectedBack = GetSysColor(back);
            colours.Text = colours.SelectedText =
                Ref((fFocused ? levels : greyed).SelectedText(row.Level));
        }
        // The highlight rules' colours over the level's, readable on the
        // selection or its text colour there.
        const std::vector<TTextStretch> stretches =
            row.Colours.empty()
                ? std::vector<TTextStretch>()
                : TextStretches(row.Colours, row.SelectedFrom, row.SelectedTo,
                                Rgb(colours.SelectedBack), Rgb(colours.SelectedText));
        static_cast<const TGdiShapedParagraph&>(row.Row.Laid->Shaped())
            .DrawRow(dc, row.Row.Row, static_cast<int>(row.Left), top, row.SelectedFrom,
                     row.SelectedTo, colours, stretches);
        if (row.Current) {
            DrawFocusRect(dc, &across);
        }
    }
    PaintBadges(dc, {client.left, client.top, fTextWidth, client.bottom});
    SelectObject(dc, previous);
    // The caret where a row has it (the system hides it until the paint
    // ends).
    if (fFocused) {
        POINT place{-1000, -1000};
        for (const TPaintRow& row : rows) {
            if (row.Caret) {
                place = {
                    static_cast<LONG>(row.Left + row.Row.Laid->CaretX(row.Row.Row, *row.Caret)),
                    static_cast<LONG>(row.Row.Top)};
            }
        }
        SetCaretPos(place.x, place.y);
        ShowCaret(fWindow);
    }
    // The widest row painted so far sets the horizontal bar.
    if (fModel->AcrossMaximum() != fAcrossMaximum) {
        BarChanged();
    }
}

void TPaneView::PaintBadges(HDC Dc, const RECT& Client) {
    const std::vector<std::u16string> badges = fModel->Badges();
    LONG top = Client.top + kBadgeGap;
    for (const std::u16string& badge : badges) {
        const auto* const text = reinterpret_cast<LPCWSTR>(badge.c_str());
        RECT size{0, 0, 0, 0};
        DrawTextW(Dc, text, static_cast<int>(badge.size()), &size, DT_CALCRECT | DT_NOPREFIX);
        RECT box{Client.right - kBadgeGap - size.right - 2 * kBadgePadX, top,
                 Client.right - kBadgeGap, top + size.bottom + 2 * kBadgePadY};
        FillRect(Dc, &box, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(Dc, &box, GetSysColorBrush(COLOR_INFOTEXT));
        top = box.bottom + kBadgeGap;
        SetTextColor(Dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&box, -kBadgePadX, -kBadgePadY);
        DrawTextW(Dc, text, static_cast<int>(badge.size()), &box, DT_NOPREFIX);
    }
    // What another process reads with GetWindowTextW, which sends no
    // message across processes.
    if (std::u16string named = JoinedByCrLf(badges); named != fBadges) {
        fBadges = std::move(named);
        DefWindowProcW(fWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fBadges.c_str()));
    }
}

} // namespace vortelle
