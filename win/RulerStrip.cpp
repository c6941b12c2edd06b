/*
 * Draws the picture a TRulerModel gives and turns the left button's press and drag into calls on
 * that model. The window finds its object through the pointer that WindowProcedure stores in the
 * window's user data during creation; from then on its messages go to OnMessage, which paints or
 * passes the mouse on. The model is asked of fModel again for each paint, press and move, so it
 * may change or be null from one message to the next. Mouse capture is the only record that a drag
 * is under way.
 */
#include "win/RulerStrip.h"

#include "crypto/CryptBase.h"
#include "win/ErrorBox.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace vortelle {

namespace {

// Fills Box of Dc with Colour.
void Fill(HDC Dc, const RECT& Box, COLORREF Colour) {
    // The stock DC_BRUSH takes the DC's own brush colour, so no brush is created for a fill and
    // none has to be deleted.
    SetDCBrushColor(Dc, Colour);
    FillRect(Dc, &Box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Colour Share of the way towards Towards.
COLORREF Blend(COLORREF Colour, COLORREF Towards, double Share) noexcept {
    // Worked in int so that a channel can fall as well as rise: from 200 towards 100 with Share
    // 0.25 gives 175. Share must lie in 0 to 1, or the cast to BYTE can wrap.
    const auto mix = [Share](int From, int To) {
        return static_cast<BYTE>(std::lround(From + (To - From) * Share));
    };
    return RGB(mix(GetRValue(Colour), GetRValue(Towards)),
               mix(GetGValue(Colour), GetGValue(Towards)),
               mix(GetBValue(Colour), GetBValue(Towards)));
}

// Rounds the edges, not the size, so boxes that adjoin before rounding still share an edge after
// it. Top 10.4 with Height 1.2 covers rows 10 to 12, the lower edge excluded.
RECT Box(double Left, double Top, double Width, double Height) noexcept {
    return {static_cast<LONG>(std::lround(Left)), static_cast<LONG>(std::lround(Top)),
            static_cast<LONG>(std::lround(Left + Width)),
            static_cast<LONG>(std::lround(Top + Height))};
}

} // namespace

TRulerStrip::TRulerStrip(HWND Parent, std::function<TRulerModel*()> Model)
    : fModel(std::move(Model)) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Parent, GWLP_HINSTANCE));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)); // IDC_HAND
    windowClass.lpszClassName = kClassName;
    // The class stays registered after the first strip, so a later one finds it there already;
    // that is no failure.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Exception("Cannot register the window class of the overview ruler");
    }
    // The result is not needed: WM_NCCREATE sets fWindow from the last argument before this call
    // returns.
    CreateWindowExW(0, kClassName, L"", WS_CHILD, 0, 0, 0, 0, Parent, nullptr, instance, this);
    if (fWindow == nullptr) {
        throw Exception("Cannot create the overview ruler");
    }
}

TRulerStrip::~TRulerStrip() {
    // Cleared first, so the messages DestroyWindow sends go to DefWindowProcW and not to an object
    // being destroyed.
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
}

int TRulerStrip::Place(const RECT& Client, bool Shown) {
    if (!Shown) {
        ShowWindow(fWindow, SW_HIDE);
        return Client.right;
    }
    // In a client narrower than the strip, left stops at 0: the strip takes the whole width and
    // the text is left none.
    const int left = std::max<int>(0, Client.right - kRulerWidth);
    MoveWindow(fWindow, left, 0, Client.right - left, Client.bottom, TRUE);
    // Shows the strip without activating it, so the keyboard focus stays where it was.
    ShowWindow(fWindow, SW_SHOWNA);
    Redraw();
    return left;
}

LRESULT CALLBACK TRulerStrip::WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                              LPARAM LParam) {
    if (Message == WM_NCCREATE) {
        auto* strip = static_cast<TRulerStrip*>(
            reinterpret_cast<const CREATESTRUCTW*>(LParam)->lpCreateParams);
        strip->fWindow = Window;
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(strip));
    }
    auto* strip = reinterpret_cast<TRulerStrip*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (strip == nullptr) {
        return DefWindowProcW(Window, Message, WParam, LParam);
    }
    return Guarded(GetAncestor(Window, GA_ROOT), LRESULT{0},
                   [&] { return strip->OnMessage(Message, WParam, LParam); });
}

LRESULT TRulerStrip::OnMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
    RECT client{};
    GetClientRect(fWindow, &client);
    // Means something only for the mouse messages. It is signed: while the mouse is captured, a
    // drag above the strip gives a negative y, and one below it a y past client.bottom.
    const double y = GET_Y_LPARAM(LParam);
    switch (Message) {
    case WM_ERASEBKGND:
        // Says the background is dealt with: Paint fills the whole client area itself, and erasing
        // first would flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN:
        // Without a model the press takes no capture, so the moves that follow are ignored too.
        if (TRulerModel* const model = fModel()) {
            SetCapture(fWindow);
            model->RulerPress(GET_X_LPARAM(LParam), y, client.bottom);
            Redraw();
        }
        return 0;
    case WM_MOUSEMOVE:
        if (TRulerModel* const model = fModel(); model != nullptr && GetCapture() == fWindow) {
            model->RulerDrag(y, client.bottom);
            Redraw();
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == fWindow) {
            ReleaseCapture();
        }
        return 0;
    default:
        return DefWindowProcW(fWindow, Message, WParam, LParam);
    }
}

void TRulerStrip::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(fWindow, &paint);
    RECT client{};
    GetClientRect(fWindow, &client);
    Fill(dc, client, GetSysColor(COLOR_BTNFACE));
    if (TRulerModel* const model = fModel()) {
        const TRulerPicture picture = model->RulerPicture(client.right, client.bottom);
        const COLORREF spanColour =
            Blend(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_HIGHLIGHT), 0.25);
        if (picture.SpanHeight > 0) {
            const RECT span = Box(0, picture.SpanTop, client.right, picture.SpanHeight);
            Fill(dc, span, spanColour);
            FrameRect(dc, &span, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        for (const TRulerTick& tick : picture.Ticks) {
            // A tick's strength is its opacity: its colour blended with what
            // lies under its middle, the strip or the span.
            const TRgb colour = TickColour(tick.Kind);
            // The middle alone decides for the whole tick: with a span from 100 to 150, a tick at
            // 149 of height 4 has its middle at 151 and blends with the strip's colour. A span of
            // height 0 holds no middle.
            const double middle = tick.Top + tick.Height / 2;
            const COLORREF under =
                middle >= picture.SpanTop && middle < picture.SpanTop + picture.SpanHeight
                    ? spanColour
                    : GetSysColor(COLOR_BTNFACE);
            Fill(dc, Box(tick.Left, tick.Top, tick.Width, tick.Height),
                 Blend(under, RGB(colour.R, colour.G, colour.B), tick.Strength));
        }
    }
    EndPaint(fWindow, &paint);
}

} // namespace vortelle
