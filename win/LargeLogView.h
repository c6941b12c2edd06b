#pragma once

// The read-only view that takes the edit control's place for logs too large
// for it: a child window painted with GDI on the log core. Only the
// paragraphs on screen are read, decrypted and laid out; the vertical scroll
// bar counts bytes of the log (TRowModel), so any place of a log of any size
// is one drag away from the first screen on. In the background the log is
// indexed and searched on worker threads, polled from the view's timer, so
// the window never waits for them; their progress is painted as a badge in
// the upper right corner.
//
// Every message comes in through the view's window procedure, which catches
// at its entry: a read error (the file shrank) closes the view and is told to
// the owner as a change of the file; any other error goes to ShowErrorBox.

#include "logcore/LogDocument.h"
#include "logcore/RepeatedBlocks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TLargeLogView {
public:
    // The view's window class.
    static constexpr const wchar_t* kClassName = L"VortelleLargeLogView";
    // Selections larger than this many bytes of the log are not copied.
    static constexpr std::uint64_t kCopyLimit = 16 << 20;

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
        // grew): all it found so far.
        std::function<void(const TRepeatedBlocks& Found)> BlocksRepeated;
    };

    // Makes the view as a hidden child window of Parent with control id Id,
    // a border like the edit control's and a vertical scroll bar.
    TLargeLogView(HWND Parent, int Id, THandlers Handlers);
    // Cancels the background work and destroys the window.
    ~TLargeLogView();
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
    void Close() noexcept;
    bool IsOpen() const noexcept { return fDocument != nullptr; }

    // Starts finding Needle after the selection (before it when Backward);
    // FindFinished tells the outcome.
    void Find(const std::u16string& Needle, bool MatchCase, bool Backward);
    void CancelFind() noexcept;

    // The rows on screen, top to bottom, as their text. WM_GETTEXT of the
    // view gives the same, joined by CR LF, so that a test in another
    // process can read what the view shows.
    std::vector<std::u16string> VisibleRows();

    // True until the index is complete and taken in.
    bool Indexing() const noexcept;
    bool Finding() const noexcept;
    // Paragraphs (lines, longer lines counted per piece) once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept;

    void ScrollToStart();
    void ScrollToEnd();
    // Moves the top by Rows rows (negative: up).
    void ScrollRows(std::int64_t Rows);

    TTextPos Anchor() const noexcept;
    TTextPos Caret() const noexcept;
    bool HasSelection() const noexcept { return Anchor() != Caret(); }
    // Selects [Anchor, Caret) (either order) and scrolls the caret into view.
    void SetSelection(TTextPos Anchor, TTextPos Caret);
    void SelectAll();
    // The selected text, lines joined by "\n". Throws Exception when the
    // selection spans more than the copy limit.
    std::u16string SelectedText() const;
    // Puts the selection on the clipboard as CF_UNICODETEXT, lines joined by
    // CR LF; throws Exception with CopyLimitMessage() when it is too large.
    void Copy();

    // The message an error box shows when a selection is too large to copy.
    std::wstring CopyLimitMessage() const;
    // The largest selection copied, in bytes of the log (kCopyLimit unless set).
    void SetCopyLimit(std::uint64_t Limit) noexcept;

private:
    struct TImpl;
    HWND fWindow = nullptr;
    std::shared_ptr<TLogDocument> fDocument;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vortelle
