#pragma once

// The filtered view on Windows: the Win32 face of the view layer's
// TFilterViewModel, a child window painted with GDI in the memo's place. Its
// window procedure turns keys, the mouse, the wheel and the scroll bars into
// the model's actions and paints the rows and the badge the model says; the
// horizontal bar, which depends on how wide the painted rows are, is the
// view's own. WM_GETTEXT gives the rows on screen joined by CR LF, so that a
// test in another process can read what the view shows; the badge painted is
// the window's name (NameAfterBadges).

#include "view/FilterViewModel.h"

#include <deque>
#include <functional>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TFilterView final : private TFilterViewHost {
public:
    static constexpr const wchar_t* kClassName = L"VortelleFilterView";

    // What the view tells its owner, on the window's thread; a handler may
    // throw (the error goes to ShowErrorBox).
    struct THandlers {
        std::function<void(bool Found, const std::u16string& Needle)> FindFinished;
        // Enter or a double-click chose the line numbered Number.
        std::function<void(std::uint64_t Number)> LineChosen;
        // Esc with no find running: the filter is to be left.
        std::function<void()> LeaveAsked;
        // The log changed on disk or could no longer be read.
        std::function<void()> FileChanged;
    };

    // Makes the view as a hidden child window of Parent with control id Id.
    TFilterView(HWND Parent, int Id, THandlers Handlers);
    ~TFilterView() override;
    TFilterView(const TFilterView&) = delete;
    TFilterView& operator=(const TFilterView&) = delete;

    HWND Handle() const noexcept { return fWindow; }
    TFilterViewModel& Model() noexcept { return fModel; }
    // Places the view (in the parent's client coordinates) and sets its font
    // (the owner keeps the font alive).
    void SetBounds(const RECT& Bounds);
    void SetFont(HFONT Font);

private:
    static constexpr UINT_PTR kPollTimer = 1;

    // TFilterViewHost
    void Redraw() override { InvalidateRect(fWindow, nullptr, FALSE); }
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Selected) override;
    void Post(std::function<void()> Step) override;
    void StartPolling() override { SetTimer(fWindow, kPollTimer, TFilterViewModel::kPollMs, {}); }
    void StopPolling() override { KillTimer(fWindow, kPollTimer); }
    void FindEnded(bool Found, const std::u16string& Needle) override;
    void ChooseLine(std::uint64_t Number) override;
    void AskToLeave() override;
    void LogChanged() override;

    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam);
    LRESULT OnMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    void SetViewport();
    void KeyDown(WPARAM Key);
    void Scrolled(int Bar, int Code);
    void ScrollAcross(int To);
    void SyncAcross();
    void Paint();
    std::u16string VisibleText();

    HWND fWindow = nullptr;
    THandlers fHandlers;
    TFilterViewModel fModel;
    HFONT fFont = nullptr;
    int fRowHeight = 1;
    int fCharWidth = 1;
    // The widest row painted so far and the columns scrolled across, in
    // pixels.
    int fWidest = 0;
    int fAcross = 0;
    bool fFocused = false;
    // The badges the window is named after (NameAfterBadges).
    std::u16string fBadge;
    std::deque<std::function<void()>> fPosted;
};

} // namespace vortelle
