/*
 * Shows a TTimelineModel as a popup window with a painted picture and a line of status text below
 * it. Open has the model filled through fAsk, shows the window and starts a timer that fills it
 * again at intervals; closing or Escape only hides the window and stops the timer, so it can be
 * opened again. Mouse messages on the picture go to the model, and painting reads the model's
 * picture back. Both window procedures find the same object through their window's user data, set
 * while the window is being created.
 */
#include "win/TimelineWindow.h"

#include "crypto/CryptBase.h"
#include "view/LevelColours.h"
#include "win/ErrorBox.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vortelle {

namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// On Windows wchar_t and char16_t are both 16 bits wide. The pointer is good only as long as Shown
// lives, so a temporary may be passed only within the call that uses it.
LPCWSTR Wide(const std::u16string& Shown) noexcept {
    return reinterpret_cast<LPCWSTR>(Shown.c_str());
}

COLORREF Ref(TRgb Colour) noexcept {
    return RGB(Colour.R, Colour.G, Colour.B);
}

COLORREF PieceColour(ETimelinePiece Kind) noexcept {
    // Errors and warnings in their level's colour; the rest in the quiet
    // colour of debug lines, so the two stand out over it.
    const ELevel level = Kind == ETimelinePiece::Error     ? ELevel::Error
                         : Kind == ETimelinePiece::Warning ? ELevel::Warning
                                                           : ELevel::Debug;
    // A level may have no colour of its own; its pieces are then mid grey.
    return Ref(LevelColour(level).value_or(TRgb{0x80, 0x80, 0x80}));
}

// Rounds the edges, so a narrow box can come out empty: Left 10.6 with Width 0.3 gives 11 to 11.
// Paint widens such boxes where they must show.
RECT Box(const TTimelineRect& Rect) noexcept {
    return {static_cast<LONG>(std::lround(Rect.Left)), static_cast<LONG>(std::lround(Rect.Top)),
            static_cast<LONG>(std::lround(Rect.Left + Rect.Width)),
            static_cast<LONG>(std::lround(Rect.Top + Rect.Height))};
}

void RegisterClasses(HINSTANCE Instance, WNDPROC Window, WNDPROC Picture) {
    WNDCLASSEXW window{};
    window.cbSize = sizeof(window);
    // The two classes are registered together, so finding the first stands for both. A second
    // registration would fail.
    if (GetClassInfoExW(Instance, TTimelineWindow::kClassName, &window)) {
        return;
    }
    window.lpfnWndProc = Window;
    window.hInstance = Instance;
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour's index plus one is how a window class names that colour as its background
    // brush.
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = TTimelineWindow::kClassName;
    RegisterClassExW(&window);
    WNDCLASSEXW picture{};
    picture.cbSize = sizeof(picture);
    // A change of either dimension repaints the whole picture, not just the uncovered strip, since
    // the model lays it out for the new size.
    picture.style = CS_HREDRAW | CS_VREDRAW;
    picture.lpfnWndProc = Picture;
    picture.hInstance = Instance;
    picture.hCursor = LoadCursorW(nullptr, IDC_HAND);
    picture.lpszClassName = TTimelineWindow::kPictureClassName;
    RegisterClassExW(&picture);
}

} // namespace

TTimelineWindow::TTimelineWindow(HWND Owner, HFONT Font, std::function<void(TTimelineModel&)> Ask,
                                 std::function<void(std::int64_t, std::size_t)> Show)
    : fAsk(std::move(Ask)), fShow(std::move(Show)), fFont(Font) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Owner, GWLP_HINSTANCE));
    RegisterClasses(instance, WindowProc, PictureProc);
    const std::u16string title(kTimelineTitle);
    // Placed over the lower part of its owner, as wide as the text area.
    RECT owner{};
    GetWindowRect(Owner, &owner);
    // An owner 1000 pixels wide gives 940, inset by 30 on each side; one of 300 gives the minimum
    // of 400 and is overhung on the right.
    const int width = std::max<int>(400, owner.right - owner.left - 60);
    const int height = 220;
    // Made without WS_VISIBLE, so it stays hidden until Open. As an owned window it keeps above
    // its owner.
    fWindow =
        CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, Wide(title),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, owner.left + 30,
                        owner.bottom - height - 40, width, height, Owner, nullptr, instance, this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the timeline window");
    }
    // PictureProc sets fPicture during this call, from the last argument. The size of 10 by 10 is
    // only a start; Place gives the real one.
    CreateWindowExW(0, kPictureClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                    fWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPictureId)), instance,
                    this);
    if (fPicture == nullptr) {
        throw Exception("Cannot create the timeline window");
    }
    fStatus = CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS,
        0, 0, 10, 10, fWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance,
        nullptr);
    // The control uses the font without owning it, and this class does not delete it either, so
    // the caller's font must outlive the window.
    SendMessageW(fStatus, WM_SETFONT, reinterpret_cast<WPARAM>(fFont), FALSE);
    Place();
    Redraw();
}

TTimelineWindow::~TTimelineWindow() {
    if (fWindow != nullptr) {
        KillTimer(fWindow, kRefreshTimer);
        // Both pointers are cleared before DestroyWindow, which takes the children along, so that
        // the messages it sends no longer reach this object.
        SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
        if (fPicture != nullptr) {
            SetWindowLongPtrW(fPicture, GWLP_USERDATA, 0);
        }
        DestroyWindow(fWindow);
    }
}

void TTimelineWindow::Open() {
    // Filled before the window is shown, so the first paint has current data and does not wait for
    // the timer.
    Refresh();
    ShowWindow(fWindow, SW_SHOW);
    SetActiveWindow(fWindow);
    // Setting a timer with the same id replaces it, so opening an open window does not start a
    // second one.
    SetTimer(fWindow, kRefreshTimer, kRefreshMs, nullptr);
}

void TTimelineWindow::Refresh() {
    // Only has the model filled; marking the picture for painting and setting the status text are
    // Redraw's work.
    fAsk(fModel);
}

void TTimelineWindow::Clear() {
    fModel.Clear();
}

// To be called for each message before it is dispatched; true means the message is used up. Escape
// counts only when sent to this window or its picture, and does what WM_CLOSE does.
bool TTimelineWindow::PreTranslateMessage(const MSG& Message) {
    if (Message.message == WM_KEYDOWN && Message.wParam == VK_ESCAPE &&
        (Message.hwnd == fWindow || Message.hwnd == fPicture)) {
        ShowWindow(fWindow, SW_HIDE);
        KillTimer(fWindow, kRefreshTimer);
        return true;
    }
    return false;
}

void TTimelineWindow::Redraw() {
    // Either child may not exist yet. The picture is not erased first, since its paint covers all
    // of it.
    if (fPicture != nullptr) {
        InvalidateRect(fPicture, nullptr, FALSE);
    }
    if (fStatus != nullptr) {
        SetWindowTextW(fStatus, Wide(fModel.Status()));
    }
}

void TTimelineWindow::ShowTime(std::int64_t Micros, std::size_t Bucket) {
    fShow(Micros, Bucket);
    // The mark of the screen follows at once.
    Refresh();
}

void TTimelineWindow::Place() {
    RECT client{};
    GetClientRect(fWindow, &client);
    TEXTMETRICW metrics{};
    HDC dc = GetDC(fWindow);
    // The status line's height comes from the font it is shown in, so that font is selected for
    // measuring and the old one put back before the DC is released.
    const HGDIOBJ old = SelectObject(dc, fFont);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(fWindow, dc);
    const int margin = 6;
    const int status = metrics.tmHeight + 4;
    // With a client 200 high and a font 16 high, status is 20: the picture runs from 6 to 168 and
    // the status line from 174 to 194, with a margin of 6 above, between and below. The minimum of
    // 1 keeps a tiny window from giving negative sizes.
    MoveWindow(fPicture, margin, margin, std::max<LONG>(1, client.right - 2 * margin),
               std::max<LONG>(1, client.bottom - 3 * margin - status), TRUE);
    MoveWindow(fStatus, margin, client.bottom - margin - status,
               std::max<LONG>(1, client.right - 2 * margin), status, TRUE);
}

LRESULT CALLBACK TTimelineWindow::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                             LPARAM LParam) noexcept {
    if (Message == WM_NCCREATE) {
        const auto* const create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* const created = static_cast<TTimelineWindow*>(create->lpCreateParams);
        // Set here because more messages arrive before CreateWindowExW returns, and HandleMessage
        // passes fWindow on to DefWindowProcW.
        created->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* const self = reinterpret_cast<TTimelineWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, and those after the destructor
    // has cleared the pointer get the default handling.
    if (self == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(Window, LRESULT{0},
                   [&] { return self->HandleMessage(Message, WParam, LParam); });
}

LRESULT CALLBACK TTimelineWindow::PictureProc(HWND Window, UINT Message, WPARAM WParam,
                                              LPARAM LParam) noexcept {
    if (Message == WM_NCCREATE) {
        const auto* const create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
        auto* const created = static_cast<TTimelineWindow*>(create->lpCreateParams);
        created->fPicture = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* const self = reinterpret_cast<TTimelineWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(Window, LRESULT{0},
                   [&] { return self->HandlePicture(Message, WParam, LParam); });
}

LRESULT TTimelineWindow::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
    case WM_SIZE:
        // The window can get a size while it is being created, before it has children to place.
        if (fPicture != nullptr) {
            Place();
        }
        return 0;
    case WM_TIMER:
        if (WParam == kRefreshTimer) {
            Refresh();
        }
        return 0;
    case WM_CLOSE:
        // Not passed to DefWindowProcW, which would destroy the window. The timer stops so that a
        // hidden window does not go on asking for data.
        ShowWindow(fWindow, SW_HIDE);
        KillTimer(fWindow, kRefreshTimer);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(WParam) != WA_INACTIVE) {
            // The picture takes the keyboard whenever the window is activated.
            SetFocus(fPicture);
        }
        return 0;
    default:
        return DefWindowProcW(fWindow, Message, WParam, LParam);
    }
}

LRESULT TTimelineWindow::HandlePicture(UINT Message, WPARAM WParam, LPARAM LParam) {
    switch (Message) {
    case WM_SIZE:
        // Place's MoveWindow brings this about, so the model learns the size that the picture is
        // then laid out for.
        fModel.SetSize(LOWORD(LParam), HIWORD(LParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(fPicture, &paint);
        RECT client{};
        GetClientRect(fPicture, &client);
        // Painted off screen, then put on at once: no flicker as it fills in.
        HDC memory = CreateCompatibleDC(dc);
        // Made from dc and not from memory: a new memory DC holds a monochrome bitmap, and a
        // bitmap compatible with it would be monochrome too. The size is at least 1 by 1 even when
        // the client area is empty.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                                std::max<LONG>(1, client.bottom));
        const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        Paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(fPicture, &paint);
        return 0;
    }
    case WM_MOUSEMOVE:
        // A request for WM_MOUSELEAVE is used up once that message comes, so it is made again at
        // the first move after each leave. If it fails, fTracking stays false and the next move
        // tries again.
        if (!fTracking) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = fPicture;
            fTracking = TrackMouseEvent(&track) != FALSE;
        }
        fModel.Hover(static_cast<short>(LOWORD(LParam)));
        return 0;
    case WM_MOUSELEAVE:
        fTracking = false;
        fModel.Leave();
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(fPicture);
        fModel.Click(static_cast<short>(LOWORD(LParam)));
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog-style message loop from taking keys such as Tab or the arrows for its own
        // navigation.
        return DLGC_WANTALLKEYS;
    default:
        return DefWindowProcW(fPicture, Message, WParam, LParam);
    }
}

// Draws from back to front: background, wash of the screen's span, pieces, the span's frame, then
// axis and labels. Moving the frame before the pieces would let them cover it.
void TTimelineWindow::Paint(HDC Dc, const RECT& Client) {
    FillRect(Dc, &Client, GetSysColorBrush(COLOR_WINDOW));
    const TTimelinePicture picture = fModel.Picture();
    if (picture.Screen) {
        // The span on screen: a light wash of the selection's colour.
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        // One part highlight to three parts window: 0 and 255 give 191.
        const auto mix = [](int A, int B) { return (A + 3 * B) / 4; };
        const HBRUSH wash = CreateSolidBrush(RGB(mix(GetRValue(highlight), GetRValue(window)),
                                                 mix(GetGValue(highlight), GetGValue(window)),
                                                 mix(GetBValue(highlight), GetBValue(window))));
        const RECT box = Box(*picture.Screen);
        FillRect(Dc, &box, wash);
        DeleteObject(wash);
    }
    // Indexed below by the piece's kind, so the order here must match the values of
    // ETimelinePiece, from 0 to 2.
    HBRUSH brushes[3] = {CreateSolidBrush(PieceColour(ETimelinePiece::Error)),
                         CreateSolidBrush(PieceColour(ETimelinePiece::Warning)),
                         CreateSolidBrush(PieceColour(ETimelinePiece::Other))};
    for (const TTimelinePiece& piece : picture.Pieces) {
        RECT box = Box(piece.Box);
        // A piece of a pixel or less still shows.
        box.right = std::max(box.right, box.left + 1);
        // The bottom edge stays put and the piece grows upwards, so a flat piece keeps its place
        // in the stack.
        box.top = std::min(box.top, box.bottom - 1);
        FillRect(Dc, &box, brushes[static_cast<int>(piece.Kind)]);
    }
    for (HBRUSH brush : brushes) {
        DeleteObject(brush);
    }
    if (picture.Screen) {
        // Framed over the bars, so that it shows on the highest of them.
        RECT box = Box(*picture.Screen);
        // At least two pixels wide, so a very short span still shows as a line.
        box.right = std::max(box.right, box.left + 2);
        FrameRect(Dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    const auto axis = static_cast<int>(picture.AxisY);
    const HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    const HGDIOBJ oldPen = SelectObject(Dc, pen);
    const HGDIOBJ oldFont = SelectObject(Dc, fFont);
    MoveToEx(Dc, 0, axis, nullptr);
    LineTo(Dc, Client.right, axis);
    SetBkMode(Dc, TRANSPARENT);
    SetTextColor(Dc, GetSysColor(COLOR_WINDOWTEXT));
    for (const TTimelineLabel& label : picture.Labels) {
        const auto x = static_cast<int>(label.X);
        MoveToEx(Dc, x, axis, nullptr);
        LineTo(Dc, x, axis + 3);
        SIZE size{};
        // The width is needed to centre the label. In a picture 300 wide, a label of 60 at x 290
        // would start at 260 and is moved to 240. One wider than the picture starts at 0; the
        // inner maximum keeps the upper bound from falling below the lower, which std::clamp does
        // not allow.
        GetTextExtentPoint32W(Dc, Wide(label.Text), static_cast<int>(label.Text.size()), &size);
        // Centred on its time, kept inside the picture.
        const int left =
            std::clamp<int>(x - size.cx / 2, 0, std::max<int>(0, Client.right - size.cx));
        TextOutW(Dc, left, axis + 3, Wide(label.Text), static_cast<int>(label.Text.size()));
    }
    // The pen must be out of the DC before it can be deleted.
    SelectObject(Dc, oldFont);
    SelectObject(Dc, oldPen);
    DeleteObject(pen);
}

} // namespace vortelle
