#pragma once

// The one pane widget of the Windows window: a child window painted with GDI
// that shows a view layer's pane (TPaneModel: the large view or the filtered
// view) and is its TPaneHost. Its window procedure turns the system's
// messages into the model's calls and paints the rows, badges, caret and
// scroll bars the model says, in the shaper's font.
//
// WM_GETTEXT gives the rows on screen joined by CR LF, and the window is
// named after the badges it paints, so that a test in another process can
// read both. Every message comes in through Guarded: an error, a change of
// the log on disk among them, goes to ShowErrorBox.

#include "view/PaneModel.h"
#include "win/Clipboard.h"
#include "win/GdiParagraphShaper.h"
#include "win/RulerStrip.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TPaneView final : public TPaneHost {
public:
    static constexpr const wchar_t* kClassName = L"VortellePaneView";

    // Makes the pane as a hidden child window of Parent with control id Id
    // and a border like the edit control's. Shaper lays out the model's rows
    // and must outlive the pane. Throws Exception when the window cannot be
    // made.
    TPaneView(HWND Parent, int Id, const TGdiParagraphShaper& Shaper);
    ~TPaneView() override;
    TPaneView(const TPaneView&) = delete;
    TPaneView& operator=(const TPaneView&) = delete;

    HWND Handle() const noexcept { return fWindow; }
    // The model the pane shows and drives (it must outlive that use), its
    // viewport set to the pane; null detaches it, and the window then does
    // only what any window does.
    void SetModel(TPaneModel* Model);
    TPaneModel* Model() const noexcept { return fModel; }
    // Places the pane in the parent's client coordinates (the model's
    // viewport follows).
    void SetBounds(const RECT& Bounds) {
        MoveWindow(fWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
                   Bounds.bottom - Bounds.top, TRUE);
    }
    // The shaper's font changed: the model lays out again, the caret takes
    // the new height.
    void LayoutChanged();

    // The overview ruler's strip (a child window), shown while the model
    // has a ruler.
    const TRulerStrip& Ruler() const noexcept { return *fRuler; }

    // TPaneHost
    void Redraw(bool Now) override {
        InvalidateRect(fWindow, nullptr, FALSE);
        fRuler->Redraw();
        if (Now) {
            UpdateWindow(fWindow);
            UpdateWindow(fRuler->Handle());
        }
    }
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Selected) override {
        PutTextOnClipboard(fWindow, Selected);
    }
    void Post(std::function<void()> Step) override {
        fPosted.push_back(std::move(Step));
        PostMessageW(fWindow, kRunPosted, 0, 0);
    }
    void SetPolling(bool On) override {
        if (On) {
            SetTimer(fWindow, kPollTimer, TPaneModel::kPollMs, nullptr);
        } else {
            KillTimer(fWindow, kPollTimer);
        }
    }

private:
    static constexpr UINT_PTR kPollTimer = 1;
    // Posted to run the steps the model queued after the current message.
    static constexpr UINT kRunPosted = WM_USER + 1;

    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam);
    LRESULT OnMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    void SetViewport();
    void KeyDown(WPARAM Key);
    void Scrolled(int Bar, int Code);
    void MouseMoved(POINT Point);
    void StopDrag() noexcept;
    void Paint();
    // Paints the badges from the upper right corner of Client down; the
    // window is named after them.
    void PaintBadges(HDC Dc, const RECT& Client);

    HWND fWindow = nullptr;
    const TGdiParagraphShaper& fShaper;
    TPaneModel* fModel = nullptr;
    bool fFocused = false;
    // The horizontal bar's maximum as last set.
    int fAcrossMaximum = 0;
    std::unique_ptr<TRulerStrip> fRuler;
    // The width the rows take: the client's, less the ruler's strip.
    int fTextWidth = 0;
    // The badges the window is named after.
    std::u16string fBadges;
    // Where the pointer is held while a drag runs.
    POINT fDragPoint{};
    // The steps the model posted, run by a message posted to the window.
    std::deque<std::function<void()>> fPosted;
};

} // namespace vortelle
