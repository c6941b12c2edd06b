#pragma once

// The read-only view that takes the edit control's place for logs too large
// for it: the Win32 face of the view layer's TLargeViewModel, a child window
// painted with GDI. Its window procedure turns the system's messages into the
// model's actions and paints the rows, badges, caret and scroll bar the model
// says; paragraphs are laid out by TGdiParagraphShaper in the memo's font.
//
// Every message comes in through the view's window procedure, which catches
// at its entry: the model tells a read error (the file shrank) to the owner
// as a change of the file; any other error goes to ShowErrorBox.

#include "view/LargeViewModel.h"
#include "win/GdiParagraphShaper.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TLargeLogView final : private TLargeViewHost {
public:
    // The view's window class.
    static constexpr const wchar_t* kClassName = L"VortelleLargeLogView";

    // What the view tells its owner, on the window's thread. A handler may
    // throw; the error is shown by ShowErrorBox.
    struct THandlers {
        // A search ended: whether it found Needle (the match is then
        // selected and shown).
        std::function<void(bool Found, const std::u16string& Needle)> FindFinished;
        // The log changed on disk or could no longer be read; the view has
        // closed itself already. FileName is the log's name as shown.
        std::function<void(const std::u16string& FileName)> FileChanged;
        // The index reached more runs of repeated cipher blocks (or a run
        // grew): the model's RepeatedBlocks() tells them.
        std::function<void()> BlocksRepeated;
        // The index is complete: the model's LineCount() is known.
        std::function<void()> Indexed;
    };

    // Makes the view as a hidden child window of Parent with control id Id,
    // a border like the edit control's and a vertical scroll bar.
    TLargeLogView(HWND Parent, int Id, THandlers Handlers);
    // Cancels the background work and destroys the window.
    ~TLargeLogView() override;
    TLargeLogView(const TLargeLogView&) = delete;
    TLargeLogView& operator=(const TLargeLogView&) = delete;

    HWND Handle() const noexcept { return fWindow; }

    // Places the view (in the parent's client coordinates) and sets the font
    // it draws with (the owner keeps the font alive); lays out again with the
    // top row kept. The owner calls both when the DPI changes.
    void SetBounds(const RECT& Bounds);
    void SetFont(HFONT Font);

    // Shows Document from its start and starts indexing it. The owner shows
    // and focuses the window.
    void Open(std::shared_ptr<TLogDocument> Document);
    // Cancels the background work, forgets the log and what was shown.
    void Close() noexcept { fModel.Close(); }
    bool IsOpen() const noexcept { return fModel.IsOpen(); }

    // Starts finding What after the selection (before it when Backward),
    // wrapping around the log's end; FindFinished tells the outcome.
    void Find(const TFindWhat& What, bool Backward,
              std::shared_ptr<const TTextMatcher> Matcher = nullptr) {
        fModel.Find(What, Backward, std::move(Matcher));
    }
    void CancelFind() noexcept { fModel.CancelFind(); }

    // What the view shows and does: its rows (WM_GETTEXT of the view gives
    // them joined by CR LF, so that a test in another process can read
    // them; the badges painted are its name, NameAfterBadges), scrolling,
    // the selection and copy (CF_UNICODETEXT, lines joined by CR LF), the
    // background work.
    TLargeViewModel& Model() noexcept { return fModel; }
    const TLargeViewModel& Model() const noexcept { return fModel; }

private:
    // The timers of the view: the background work's poll, and the scrolling
    // of a drag held beyond the top or the bottom.
    static constexpr UINT_PTR kPollTimer = 1;
    static constexpr UINT_PTR kAutoScrollTimer = 2;

    // TLargeViewHost
    void Redraw() override { InvalidateRect(fWindow, nullptr, FALSE); }
    void RedrawNow() override {
        Redraw();
        UpdateWindow(fWindow);
    }
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Selected) override;
    void Post(std::function<void()> Step) override;
    void StartPolling() override { SetTimer(fWindow, kPollTimer, TBackgroundWork::kPollMs, {}); }
    void StopPolling() override { KillTimer(fWindow, kPollTimer); }
    void FindEnded(bool Found, const std::u16string& Needle) override {
        if (fHandlers.FindFinished) {
            fHandlers.FindFinished(Found, Needle);
        }
    }
    void IndexDone() override {
        if (fHandlers.Indexed) {
            fHandlers.Indexed();
        }
    }
    void RepeatedBlocksFound() override {
        if (fHandlers.BlocksRepeated) {
            fHandlers.BlocksRepeated();
        }
    }
    void LogChanged(const std::string& FileName) override;

    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam);
    LRESULT OnMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    void SetViewport();
    void KeyDown(WPARAM Key);
    void BarScrolled(int Code);
    void MouseMoved(POINT Point);
    void StopDrag() noexcept;
    void Paint();
    // Paints Badge in a box whose upper right corner is Corner; returns its
    // bottom.
    LONG PaintBadge(HDC Dc, POINT Corner, const std::u16string& Badge) const;
    void PlaceCaret(const std::vector<TPaintRow>& Rows) const;
    void RunPosted();
    std::u16string VisibleText();

    HWND fWindow = nullptr;
    THandlers fHandlers;
    TGdiParagraphShaper fShaper;
    TLargeViewModel fModel;
    bool fFocused = false;
    // The badges the window is named after (NameAfterBadges).
    std::u16string fBadges;
    // Where the pointer is held while a drag runs.
    POINT fDragPoint{};
    // The steps the model posted, run by a message posted to the window.
    std::deque<std::function<void()>> fPosted;
};

} // namespace vortelle
