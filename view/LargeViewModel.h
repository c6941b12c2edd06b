#pragma once

// What a read-only view of a large log does, whatever draws it: the rows on
// screen and the scroll bar over them, the caret and the selection, every
// key, mouse, wheel and scroll-bar action, copy with its limit, find with its
// wrap-around and count, go to line with its wait for the index, the jump to
// the next entry at error (or warning) and above, the level of every row, Esc, the
// badges, and the one routing of read errors and changes on disk. A window
// (Qt widget, Win32 window procedure) only turns its events into these calls
// and paints what the model says.
//
// Scroll model: the vertical scroll bar counts bytes of the log (TRowModel),
// so it is complete and exact from the first screen on. Only the paragraphs
// on screen are read, decrypted and laid out (TParagraphCache, with the
// front-end's shaper); in the background the log is indexed and searched
// (TBackgroundWork), polled from the front-end's timer.
//
// Every entry point catches the read error of a file that shrank under the
// view: the view closes after the event and tells the host once, as a change
// of the file, like the background work's look at the file on disk does.

#include "crypto/SecureWipe.h"
#include "logcore/BackgroundWork.h"
#include "logcore/EntryLevels.h"
#include "logcore/LogDocument.h"
#include "logcore/LogTime.h"
#include "logcore/RowModel.h"
#include "logcore/TextMatcher.h"
#include "logcore/TimeBuckets.h"
#include "view/ChangeReport.h"
#include "view/LineMarks.h"
#include "view/OverviewRuler.h"
#include "view/PaneModel.h"
#include "view/ParagraphCache.h"
#include "view/WheelScroll.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

// What the large view tells the window beside painting (TPaneHost). Calls
// come on the window's thread, inside the model's entry points.
class TLargeViewHost : public TPaneHost {
public:
    // A find ended: whether it found Needle (the match is then selected and
    // shown).
    virtual void FindEnded(bool Found, const std::u16string& Needle) = 0;
    // The index is complete: LineCount() is known.
    virtual void IndexDone() = 0;
    // The index reached more runs of repeated cipher blocks, or a run grew:
    // RepeatedBlocks() tells them.
    virtual void RepeatedBlocksFound() = 0;
    // The log changed on disk or could no longer be read; the model has
    // closed already. FileName is the log's name as shown (UTF-8).
    virtual void LogChanged(const std::string& FileName) = 0;
};

class TLargeViewModel final : public TPaneModel, public TRulerModel {
public:
    // Selections larger than this many bytes of the log are not copied: the
    // clipboard and the programs pasting from it are not made for more.
    static constexpr std::uint64_t kCopyLimit = 16 << 20;

    // Host and Shaper must outlive the model. CacheSize: the laid-out
    // paragraphs kept.
    TLargeViewModel(TLargeViewHost& Host, const TParagraphShaper& Shaper,
                    std::size_t CacheSize = TParagraphCache::kCacheSize);
    // Cancels the background work.
    ~TLargeViewModel();
    TLargeViewModel(const TLargeViewModel&) = delete;
    TLargeViewModel& operator=(const TLargeViewModel&) = delete;

    // The text area: the view's Width and Height, the text MarginX from the
    // left and right edges and MarginY from the top and bottom. Lays out
    // again, the top row kept.
    void SetViewport(double Width, double Height, double MarginX, double MarginY) override;
    // The shaper's font changed: lays out again, the top row kept.
    void LayoutChanged() override;

    // The units of the pieces before and after a piece of a long line that
    // the highlight rules see around it, so that a match across the cut is
    // coloured on both sides.
    static constexpr std::size_t kRuleContext = 1024;

    // The rows painted from now on are coloured by Rules (null: none),
    // seeing Context units of a long line's neighbouring pieces.
    void SetHighlightRules(std::shared_ptr<const THighlightRules> Rules,
                           std::size_t Context = kRuleContext) noexcept {
        fRules = std::move(Rules);
        fRuleContext = Context;
    }

    // Shows Document from its start and starts indexing it.
    void Open(std::shared_ptr<TLogDocument> Document);
    // Cancels the background work, forgets the log and what was shown.
    void Close() noexcept;
    bool IsOpen() const noexcept override { return fDocument != nullptr; }
    const TLogDocument* Document() const noexcept { return fDocument.get(); }

    bool Indexing() const noexcept { return fWork.Indexing(); }
    // True from the index's end until the entries' levels are all known.
    bool RecordingLevels() const noexcept { return fWork.RecordingLevels(); }
    bool Finding() const noexcept { return fWork.Finding(); }
    bool Counting() const noexcept { return fWork.Counting(); }
    // Paragraphs (lines, longer lines counted per piece) once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept { return fWork.ParagraphCount(); }
    // Lines of the log (line breaks + 1, as the memo counts them) once
    // indexed, else nullopt.
    std::optional<std::uint64_t> LineCount() const noexcept { return fWork.LineCount(); }
    // The runs of repeated cipher blocks the index has reached so far.
    const TRepeatedBlocks& RepeatedBlocks() const noexcept { return fWork.RepeatedBlocks(); }
    // The entries at warning or above the index has found so far.
    std::shared_ptr<const TLevelRanges> Levels() const noexcept { return fWork.Levels(); }

    // ---- What the window paints
    // The rows on screen, top to bottom, with the selection and the caret
    // (the caret only when Focused).
    std::vector<TPaintRow> PaintRows(bool Focused) override;
    // The rows on screen as their text.
    std::vector<std::u16string> VisibleRows() override;
    // The badge of the background work ("Indexing 12%"; " (Esc cancels)"
    // added while a go to line or a jump to a level waits), and under it the
    // badge of the last find or jump (its wrap-around, "Match n of m" once
    // known, "No error found"). Empty when there is nothing to say.
    std::u16string ProgressBadge() const;
    std::u16string FindBadge() const;
    // The two badges above that have something to say.
    std::vector<std::u16string> Badges() const override;
    // The scroll bar: its range [0, BarMaximum()], value and page step.
    int BarMaximum() const noexcept override { return fRows.BarMaximum(); }
    int BarValue() const noexcept override { return fBarValue; }
    int BarPageStep() const override;
    std::uint64_t TopParagraph() const noexcept { return fRows.Top().Paragraph; }
    // The top and bottom of the caret's row in the view when it is on
    // screen: where a match just found stands.
    std::optional<std::pair<double, double>> CaretRowSpan();

    // ---- Input; each returns whether it acted
    // Shift extends the selection, Control moves by words or to the ends
    // (Ctrl+Home/End); NextError jumps (JumpToLevel), Mark, NextMark and
    // CopyMarked act on the marks. Escape stops, in this order, a go to line,
    // a jump or a copy waiting, a find running, a count running;
    // false when there was none, so that the window's Esc goes on to the
    // owner.
    bool Key(EViewKey Key, bool Shift, bool Control) override;
    // Esc while a go to line waits, a find or a count runs; the keys above.
    bool Wants(EViewKey Key) const override;
    // A press of the left button at (X, Y) of the view: the caret goes there
    // (the selection grows to it with Shift); a drag then extends the
    // selection.
    void Press(double X, double Y, bool Shift) override;
    // A double-click: selects the word there; a drag then extends by words.
    void DoubleClick(double X, double Y) override;
    // The pointer moved to (X, Y) with the button held: above or below the
    // view it scrolls a row per call (a window calls it again on a timer
    // while the pointer is held there).
    void Drag(double X, double Y) override;
    void Release() noexcept override { fDrag = EDrag::None; }
    bool Dragging() const noexcept override { return fDrag != EDrag::None; }
    // A wheel turned by Delta (120 a notch, up positive), each notch scrolling
    // LinesPerNotch rows, or a page when LinesPerNotch is negative.
    void Wheel(int Delta, int LinesPerNotch) override;
    void BarAction(EBarAction Action) override;
    // The bar was dragged to Value: the top row goes to the byte it stands
    // for, and the bar stays where the user put it.
    void BarMoved(int Value) override;

    // ---- The overview ruler: ticks over the log's bytes, filled in as the
    // level pass finds entries at warning or above and the count finds the
    // matches of the last find; marks as they are given
    TRulerModel* Ruler() noexcept override { return this; }
    TRulerPicture RulerPicture(double Width, double Height) override;
    // On a tick, its first entry (match, mark) goes to the top.
    void RulerPress(double X, double Y, double Height) override;
    void RulerDrag(double Y, double Height) override;
    // The ticks of the log open, null while none is.
    const TOverviewTicks* Ticks() const noexcept { return fTicks.get(); }

    void ScrollToStart();
    void ScrollToEnd();
    // Moves the top by Rows rows (negative: up).
    void ScrollRows(std::int64_t Rows);

    // ---- Selection and copy
    TTextPos Anchor() const noexcept { return fAnchor; }
    TTextPos Caret() const noexcept { return fCaret; }
    bool HasSelection() const noexcept { return fAnchor != fCaret; }
    // Selects [Anchor, Caret) (either order) and scrolls the caret into view.
    void SetSelection(TTextPos Anchor, TTextPos Caret);
    void SelectAll();
    // The selected text, lines joined by "\n", in a holder that wipes it.
    // Throws Exception with CopyLimitMessage() when the selection spans more
    // than the copy limit, and what reading the log throws.
    TWiped<std::u16string> SelectedText() const;
    // Puts the selection on the host's clipboard; nothing without one.
    // Throws Exception with CopyLimitMessage() when it is too large.
    void Copy();
    std::uint64_t CopyLimit() const noexcept { return fCopyLimit; }
    void SetCopyLimit(std::uint64_t Limit) noexcept { fCopyLimit = Limit; }

    // ---- Background work
    // Starts finding What's needle after the selection (before it when
    // Backward); the host's FindEnded tells the outcome. Past the log's
    // end (start) the search goes on from the start (end) up to where it
    // began. With Matcher (a regular expression, a whole word) its matches
    // are found; else the needle as it is. The matches are counted in the
    // background, once per What.
    void Find(const TFindWhat& What, bool Backward,
              std::shared_ptr<const TTextMatcher> Matcher = nullptr);
    void CancelFind() noexcept;
    // Shows line Line (from 1; past the last, the last) at the top, selected
    // whole; before the index has counted up to it, waits (Esc cancels).
    void GoToLine(std::uint64_t Line);
    bool WaitingForLine() const noexcept { return fPendingLine.has_value(); }
    void CancelGoToLine() noexcept;
    // Selects the head line of the next entry at Least or above after the
    // selection (the previous one before it when Backward) and scrolls it
    // into view; past the log's end (start) it goes on from the other end
    // and the find badge says so, or says that there is none. Waits (Esc
    // cancels) while the index has not got far enough to tell.
    void JumpToLevel(bool Backward, ELevel Least);
    bool WaitingForLevel() const noexcept { return fPendingJump.has_value(); }
    void CancelJump() noexcept;
    // Shows the head line of the first entry in file order whose time is at
    // or after Query's (a time of day alone on the log's first day, or the
    // next when the log starts after it) at the top, selected whole; a time
    // outside the log, or a log without times, is said in the find badge.
    // Waits (Esc cancels) until the entries' times are recorded. From then
    // on the find badge shows the caret line's time (until the next find,
    // jump or log).
    void GoToTime(const TTimeQuery& Query);
    bool WaitingForTime() const noexcept { return fPendingTime.has_value(); }
    void CancelGoToTime() noexcept;
    // The times of the log's entries as the level pass records them (null
    // while no log is open), and the timestamp form learnt from the log.
    std::shared_ptr<const TTimeBuckets> TimeBuckets() const noexcept { return fWork.TimeBuckets(); }
    const TTimeForm& TimeForm() const noexcept { return fWork.TimeForm(); }
    // The time of the line that starts at byte Start (its day from the time
    // buckets for a log of times of day alone), none when it has none.
    // Throws the document's read errors.
    std::optional<std::int64_t> LineTimeAt(std::uint64_t Start) const;
    // ---- Marks (kept until the log is closed)
    const TLineMarks& Marks() const noexcept { return fMarks; }
    TLineMarks& Marks() noexcept { return fMarks; }
    // Marks the caret's line, or every line of the selection (a selection
    // that ends at a line's start leaves that line out), or unmarks them
    // when all were marked. Throws Exception with MarkLimitMessage when the
    // selection spans more than the copy limit.
    void ToggleMark();
    // Selects the next marked line after the selection (the previous one
    // before it when Backward) and shows it at the top; past the log's end
    // (start) it goes on from the other end and the find badge says so, or
    // that no line is marked.
    void JumpToMark(bool Backward);
    // Puts the marked lines on the host's clipboard, each led by its number
    // ("123: text"); waits (Esc cancels) while the index has not counted
    // the lines up to the last mark. Throws Exception with CopyLimitMessage
    // when they take more than the copy limit.
    void CopyMarked();
    bool WaitingToCopy() const noexcept { return fPendingCopy; }
    // The start of the line that paragraph Paragraph belongs to.
    std::uint64_t LineStartAt(std::uint64_t Paragraph) const;

    // The levels of the entries of the paragraphs that start at Starts
    // (ascending): the index's where it has got to them, else found by
    // looking back from them for their head (within Look).
    std::vector<ELevel> ParagraphLevels(std::span<const std::uint64_t> Starts) const;
    void SetLookBack(TLookBack Look) noexcept { fLookBack = Look; }
    // ---- The timeline
    // The first byte of the top row and of the bottom row on screen; none
    // without a log.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> ScreenBytes();
    // Shows the line that holds byte Byte (clamped to the log) at the top,
    // selected whole.
    void ShowLineAt(std::uint64_t Byte);

    // The host's timer: takes in what the background work finished.
    void Poll() override;

private:
    enum class EDrag { None, Characters, Words };

    void Relayout();
    int PageRows() const;
    std::vector<TScreenRow> ScreenRows() const;
    void Scrolled();
    void SetTop(TRowPos Top);
    void SyncBar();
    TTextPos MoveCaretRows(TTextPos From, int Rows) const;
    void MoveCaret(TTextPos To, bool Extend);
    TTextPos PointAt(double X, double Y) const;
    void ExtendDragTo(TTextPos At);
    void ActOnKey(EViewKey Key, bool Shift, bool Control);
    void SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match,
                     const std::u16string& Needle);
    void ReportChanged();
    void TryGoToLine();
    void TryJump();
    void SelectHeadLine(std::uint64_t Start);
    void ColourRows(std::vector<TPaintRow>& Rows) const;
    bool LineMarked(std::uint64_t Paragraph) const;
    // The ruler's mark ticks made anew from the marks.
    void MarksChanged();
    void TryCopyMarked();
    TRulerBar RulerBar() const;
    // The byte a press on Tick at its byte From takes to the top.
    std::uint64_t TickTarget(const TRulerTick& Tick, std::uint64_t From) const;

    TLargeViewHost& fHost;
    // Read errors at the entry points, told as one change of the log.
    TChangeReport fChanges{[this](std::function<void()> Step) { fHost.Post(std::move(Step)); },
                           [this] { ReportChanged(); }};
    TParagraphCache fLayout;
    TRowModel fRows{fLayout};
    TBackgroundWork fWork;
    std::shared_ptr<TLogDocument> fDocument;
    std::shared_ptr<TOverviewTicks> fTicks;
    TRulerPointer fRulerPointer;
    double fWidth = 0;
    double fHeight = 0;
    double fMarginX = 0;
    double fMarginY = 0;
    TTextPos fAnchor;
    TTextPos fCaret;
    // The word a double-click selected, which a drag after it keeps.
    TTextPos fWordFirst;
    TTextPos fWordLast;
    EDrag fDrag = EDrag::None;
    std::optional<std::uint64_t> fPendingLine;
    struct TJump {
        bool Backward = false;
        ELevel Least = ELevel::Error;
    };
    std::optional<TJump> fPendingJump;
    std::optional<TTimeQuery> fPendingTime;
    // The find badge shows the caret line's time (after a go to a time).
    bool fTimeBadge = false;
    void TryGoToTime();
    std::u16string CaretTimeText() const;
    bool fPendingCopy = false;
    TLineMarks fMarks;
    // The last line start found: paragraphs [first, second] are of the line
    // that starts at first (the rows of a long line ask again and again).
    mutable std::pair<std::uint64_t, std::uint64_t> fLineSeen{0, 0};
    TLookBack fLookBack;
    std::shared_ptr<const THighlightRules> fRules;
    std::size_t fRuleContext = kRuleContext;
    std::u16string fWrapText;
    bool fFindBackward = false;
    bool fNumbering = false;
    std::optional<TBackgroundWork::TMatchNumber> fShownNumber;
    std::uint64_t fCopyLimit = kCopyLimit;
    int fBarValue = 0;
    bool fChangeReported = false;
    TWheelScroll fWheel;
};

} // namespace vortelle
