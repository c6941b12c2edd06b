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
    static constexpr std::uint64_t kCopyLimit = TLargeViewModel::kCopyLimit;

    // What the view tells its owner, on the window's thread. A handler may
    // throw; the error is shown by ShowErrorBox.
    struct THandlers {
        // A search ended: whether it found Needle (the match is then
        // selected and shown).
        std::function<void(bool Found, const std::u16string& Needle)> FindFinished;
        // The log changed on disk or could no longer be read; the view has
        // closed itself already. FileName is the log's name as shown.
        std::function<void(const std::u16string& FileName)> FileChanged;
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
    // What the last find did: its wrap-around, "Match n of m" once counted.
    std::u16string FindBadge() const { return fModel.FindBadge(); }

    // The rows on screen, top to bottom, as their text. WM_GETTEXT of the
    // view gives the same, joined by CR LF, so that a test in another
    // process can read what the view shows.
    std::vector<std::u16string> VisibleRows() { return fModel.VisibleRows(); }

    // True until the index is complete and taken in.
    bool Indexing() const noexcept { return fModel.Indexing(); }
    bool Finding() const noexcept { return fModel.Finding(); }
    // Paragraphs (lines, longer lines counted per piece) once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept { return fModel.ParagraphCount(); }

    void ScrollToStart() { fModel.ScrollToStart(); }
    void ScrollToEnd() { fModel.ScrollToEnd(); }
    // Moves the top by Rows rows (negative: up).
    void ScrollRows(std::int64_t Rows) { fModel.ScrollRows(Rows); }

    TTextPos Anchor() const noexcept { return fModel.Anchor(); }
    TTextPos Caret() const noexcept { return fModel.Caret(); }
    bool HasSelection() const noexcept { return fModel.HasSelection(); }
    // Selects [Anchor, Caret) (either order) and scrolls the caret into view.
    void SetSelection(TTextPos Anchor, TTextPos Caret) { fModel.SetSelection(Anchor, Caret); }
    void SelectAll() { fModel.SelectAll(); }
    // The selected text, lines joined by "\n". Throws Exception when the
    // selection spans more than the copy limit.
    TWiped<std::u16string> SelectedText() const { return fModel.SelectedText(); }
    // Puts the selection on the clipboard as CF_UNICODETEXT, lines joined by
    // CR LF; throws Exception with CopyLimitMessage() when it is too large.
    void Copy() { fModel.Copy(); }

    // The message an error box shows when a selection is too large to copy.
    std::wstring CopyLimitMessage() const;
    // The largest selection copied, in bytes of the log (kCopyLimit unless set).
    void SetCopyLimit(std::uint64_t Limit) noexcept { fModel.SetCopyLimit(Limit); }

private:
    // TLargeViewHost
    void Redraw() override;
    void RedrawNow() override;
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Text) override;
    void Post(std::function<void()> Step) override;
    void StartPolling() override;
    void StopPolling() override;
    void FindEnded(bool Found, const std::u16string& Needle) override;
    void IndexDone() override {}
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
    // Where the pointer is held while a drag runs.
    POINT fDragPoint{};
    // The steps the model posted, run by a message posted to the window.
    std::deque<std::function<void()>> fPosted;
};

} // namespace vortelle
