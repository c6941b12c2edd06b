#pragma once

// The overview ruler's strip on Windows: a child window at the right edge of
// a pane's client area, left of its vertical scroll bar, painted with GDI
// from the picture its TRulerModel gives; it passes the left button's press
// and drag on (with the mouse captured while the button is held).

#include "view/OverviewRuler.h"

#include <functional>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TRulerStrip {
public:
    static constexpr const wchar_t* kClassName = L"VortelleRulerStrip";

    // Makes the strip as a hidden child window of Parent; Model gives the
    // ruler shown now (null: an empty strip). Throws Exception when the
    // window cannot be made.
    TRulerStrip(HWND Parent, std::function<TRulerModel*()> Model);
    ~TRulerStrip();
    TRulerStrip(const TRulerStrip&) = delete;
    TRulerStrip& operator=(const TRulerStrip&) = delete;

    HWND Handle() const noexcept { return fWindow; }
    // Shown, the strip takes kRulerWidth at the right of Client (the
    // parent's client rectangle); the width it leaves the parent's text.
    int Place(const RECT& Client, bool Shown);
    void Redraw() noexcept { InvalidateRect(fWindow, nullptr, FALSE); }

private:
    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam);
    LRESULT OnMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    void Paint();

    HWND fWindow = nullptr;
    std::function<TRulerModel*()> fModel;
};

} // namespace vortelle
