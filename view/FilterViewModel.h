#pragma once

// What the filtered view does, whatever draws it: in place of the log's
// text, only the lines a filter keeps, one row each, led by the line's number
// in the log ("123456: text"). The filter runs in the background
// (TLogFilter) and the rows grow as it finds lines; only where the lines
// start is kept, and the rows on screen are read from the log as they are
// shown. Rows are selected whole and copied with their numbers; Enter or a
// double-click chooses a line (the window then shows it in the whole log),
// Esc leaves the filter. Find looks for the next row whose line holds a
// match, on the window's thread a slice of time at a time, then numbers it
// among all the rows that match ("Match n of m"). F8 goes to the next row
// whose line belongs to an entry at error (or warning) and above, the same
// way. Each row has the level of its line's entry. A badge names the filter
// and counts its lines. An overview ruler (TFilterRuler) stands for the rows
// and fills in as they come.
//
// Every entry point catches the read error of a file that shrank under the
// view: the view stops after the event and tells the host once.

#include "crypto/SecureWipe.h"
#include "logcore/EntryLevels.h"
#include "logcore/FilterExpression.h"
#include "logcore/LevelRanges.h"
#include "logcore/LogDocument.h"
#include "logcore/LogFilter.h"
#include "logcore/TextMatcher.h"
#include "view/ChangeReport.h"
#include "view/FilterRuler.h"
#include "view/LineMarks.h"
#include "view/PaneModel.h"
#include "view/WheelScroll.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vortelle {

// What the filtered view tells the window beside painting (TPaneHost).
class TFilterViewHost : public TPaneHost {
public:
    // A find ended: whether a row holds Needle (it is then current).
    virtual void FindEnded(bool Found, const std::u16string& Needle) = 0;
    // Enter or a double-click: the line numbered Number was chosen.
    virtual void ChooseLine(std::uint64_t Number) = 0;
    // Esc with nothing to stop: the filter is to be left.
    virtual void AskToLeave() = 0;
    // The log changed on disk or could no longer be read; the model stopped.
    virtual void LogChanged() = 0;
};

// The marks of the log's lines as a filter shows them.
struct TFilterMarks {
    // The marks, kept by the window's model (none: null), keyed by the
    // line's start or, ByNumber, by its number less one (the memo's index
    // of the line); they outlive the filter.
    TLineMarks* Marks = nullptr;
    bool ByNumber = false;
    // Only the lines marked when the filter starts are kept.
    bool Only = false;
    // Told the keys the filter marked (Marked) or unmarked.
    std::function<void(std::span<const std::uint64_t> Keys, bool Marked)> Changed;
};

class TFilterViewModel final : public TPaneModel, private TFilterRulerHost {
public:
    // Selections of more than this many bytes of the log are not copied, as
    // in the large view.
    static constexpr std::uint64_t kCopyLimit = 16 << 20;
    // A row shows at most this many units of its line, then "…"; the whole
    // line is copied, and shown in the log.
    static constexpr std::size_t kRowUnits = 2000;
    // The time a find reads rows for at a time (the filter and a find are
    // polled every kPollMs), and the polls between two looks at the file on
    // disk.
    static constexpr std::chrono::milliseconds kFindSlice{15};
    static constexpr int kChangePolls = 8;

    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // Host and Shaper must outlive the model. Rows are laid out by Shaper
    // in one row each (they do not wrap: the pane scrolls across). Clock
    // times the find's slices.
    TFilterViewModel(TFilterViewHost& Host, const TParagraphShaper& Shaper,
                     TClock Clock = std::chrono::steady_clock::now);
    ~TFilterViewModel();
    TFilterViewModel(const TFilterViewModel&) = delete;
    TFilterViewModel& operator=(const TFilterViewModel&) = delete;

    // The rows start below the first line of the badge and are a row of the
    // shaper's font high.
    void SetViewport(double Width, double Height, double MarginX, double MarginY) override;
    void LayoutChanged() override;

    // Starts filtering Document with Matcher (lines with no match when
    // Invert), shown as it runs; Label names the filter in the badge. The
    // rows' levels come from Levels (the index of the log, when there is
    // one) where it has got to, else from looking back for their entry's head.
    // Marks: the lines' marks, and whether only marked lines are kept.
    void Start(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TTextMatcher> Matcher, bool Invert, std::u16string Label,
               std::shared_ptr<const TLevelRanges> Levels = nullptr, TFilterMarks Marks = {});
    // As above, keeping the lines Expression keeps (those it does not when
    // Invert), with Options' whole entries and lines of context: context rows
    // are drawn faded and led by "N-", and a "--" row stands between groups
    // (Enter, copy and marks pass it by).
    void Start(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TFilterExpression> Expression, bool Invert,
               std::u16string Label, std::shared_ptr<const TLevelRanges> Levels = nullptr,
               TFilterMarks Marks = {}, TFilterOptions Options = {});
    // Cancels the filter and a find, forgets the lines.
    void Stop() noexcept;
    // The rows painted from now on are coloured by Rules (null: none).
    void SetHighlightRules(std::shared_ptr<const THighlightRules> Rules) noexcept {
        fRules = std::move(Rules);
    }
    bool IsOpen() const noexcept override { return fFilter != nullptr; }
    bool Filtering() const noexcept { return fFilter && !fFilter->Finished(); }
    std::uint64_t Count() const noexcept { return fFilter ? fFilter->Count() : 0; }
    // The lines the view took in at its last poll.
    std::uint64_t ShownCount() const noexcept { return fShownCount; }
    const TLogFilter* Filter() const noexcept { return fFilter.get(); }

    // "Filter: <label> — N lines (Esc shows all)" (FilterCountText), with
    // what a find does or did on a second line or after it.
    std::u16string BadgeText() const;
    std::vector<std::u16string> Badges() const override;
    // The rows on screen, top to bottom: the selected ones whole, the
    // current one framed when Focused.
    std::vector<TPaintRow> PaintRows(bool Focused) override;
    std::vector<std::u16string> VisibleRows() override;
    std::uint64_t TopRow() const noexcept { return fTop; }
    // The top and bottom of the current row in the view when it is on
    // screen: where a match just found stands.
    std::optional<std::pair<double, double>> CurrentRowSpan() const noexcept;
    int BarMaximum() const noexcept override { return fBarMaximum; }
    int BarValue() const noexcept override { return fBarValue; }
    int BarPageStep() const noexcept override { return fBarPage; }
    // Across: the widest row painted so far, and a step of four average
    // characters.
    int AcrossMaximum() const noexcept override;
    int AcrossValue() const noexcept override { return fAcross; }
    int AcrossPageStep() const noexcept override;
    int AcrossStep() const noexcept override;
    // The bar stands at Value: the top follows (a bar scaled down moves the
    // top in steps; the top keeps its own row while the bar stands where it
    // stood).
    void BarMoved(int Value) override;
    void BarAction(EBarAction Action) override;
    void AcrossAction(EBarAction Action) override;
    void AcrossMoved(int Value) override;
    void ScrollRows(std::int64_t Rows);

    std::uint64_t CurrentRow() const noexcept { return fCaret; }
    // The selection: rows [first, last].
    std::pair<std::uint64_t, std::uint64_t> Selection() const noexcept {
        return {std::min(fAnchor, fCaret), std::max(fAnchor, fCaret)};
    }
    // Makes Row current and scrolls it into view; Extend keeps the anchor.
    void SetCurrentRow(std::uint64_t Row, bool Extend = false);
    void SelectAll();
    // The current row's line; none on a separator.
    std::optional<TFilterLine> CurrentLine() const;
    // The selected rows as "N: text" lines ("N- text" for context) joined by
    // "\n", separators left out. Throws Exception with CopyLimitMessage when
    // their lines span more than the copy limit.
    TWiped<std::u16string> SelectedText() const;
    void Copy();
    void SetCopyLimit(std::uint64_t Limit) noexcept { fCopyLimit = Limit; }

    // Input; false when the model did nothing with it. Left and Right scroll
    // across; Enter chooses the current line; Esc cancels a find, else asks
    // to leave the filter.
    bool Key(EViewKey Key, bool Shift, bool Control) override;
    // Enter and Esc are always the pane's.
    bool Wants(EViewKey Key) const override;
    // The left button at y == Y: that row becomes current (Shift extends);
    // Drag extends to the row under Y, scrolling a row above the rows.
    void Press(double X, double Y, bool Shift) override;
    void Drag(double X, double Y) override;
    void Release() noexcept override { fDragging = false; }
    bool Dragging() const noexcept override { return fDragging; }
    // A double-click: the row under Y is chosen.
    void DoubleClick(double X, double Y) override;
    void Wheel(int Delta, int LinesPerNotch) override;

    // Finds the next row (the previous one when Backward) after the current
    // one whose line holds a match of Matcher, past the last row going on
    // from the first (and the other way). The host's FindEnded tells the
    // outcome; the match is then numbered among the rows that match.
    void Find(std::shared_ptr<const TTextMatcher> Matcher, const std::u16string& Needle,
              bool Backward);
    void CancelFind() noexcept;
    // Makes current the next row (the previous when Backward) after the
    // current one whose line's entry is at Least or above (with whole
    // entries: whose line is that entry's head), past the last row
    // going on from the first (and the other way), a slice of time at a
    // time; the find badge tells a wrap, or that there is none.
    void JumpToLevel(bool Backward, ELevel Least);
    // The levels of the entries of the rows Rows (ascending).
    std::vector<ELevel> RowLevels(std::span<const std::uint64_t> Rows) const;

    // ---- Marks
    // Marks the selected rows' lines, or unmarks them when all were marked.
    void ToggleMark();
    // Makes current the next row (the previous when Backward) after the
    // current one whose line is marked, past the last row going on from the
    // first (and the other way); the find badge tells a wrap, or that no
    // row is marked.
    void JumpToMark(bool Backward);
    // The marked rows as "N: text" lines joined by "\n". Throws Exception
    // with CopyLimitMessage when their lines take more than the copy limit.
    TWiped<std::u16string> MarkedText() const;
    // Puts MarkedText() on the host's clipboard, or says that no row is
    // marked.
    void CopyMarked();
    void SetLookBack(TLookBack Look) noexcept { fLookBack = Look; }
    bool Finding() const noexcept { return fFind.has_value(); }
    bool Counting() const noexcept { return fCount.has_value(); }
    // The wrap-around of the last find, and "Match n of m" once counted.
    std::u16string FindBadge() const;
    // The ruler of the filter's rows: their levels, marks and the current
    // find's matches.
    TRulerModel* Ruler() noexcept override { return &fRuler; }
    const TFilterRuler& FilterRuler() const noexcept { return fRuler; }
    // The host's timer.
    void Poll() override;

private:
    struct TFindState {
        std::shared_ptr<const TTextMatcher> Matcher;
        std::u16string Needle;
        // Set for a jump to a level: the rows looked for are those at it or
        // above, in place of the matcher's.
        std::optional<ELevel> Least;
        bool Backward = false;
        // The row the find started after, the row it looks at next, and the
        // rows it has looked at.
        std::uint64_t From = 0;
        std::uint64_t Next = 0;
        std::uint64_t Looked = 0;
        std::uint64_t Total = 0;
    };
    struct TCountState {
        std::shared_ptr<const TTextMatcher> Matcher;
        // The row found, the next row to look at, and the matching rows
        // before it and in all.
        std::uint64_t Found = 0;
        std::uint64_t Next = 0;
        std::uint64_t Before = 0;
        std::uint64_t Total = 0;
        std::uint64_t Rows = 0;
    };

    void Relayout();
    int PageRows() const noexcept;
    std::uint64_t MaxTop() const noexcept;
    void SyncBar();
    void SetTop(std::uint64_t Top);
    std::uint64_t RowAt(double Y) const noexcept;
    void ActOnKey(EViewKey Key, bool Shift, bool Control);
    void StartFind(TFindState Find);
    // The row's text; with Colours, the highlight rules' runs over it.
    std::u16string RowText(std::uint64_t Row, std::vector<TColourRun>* Colours = nullptr) const;
    std::u16string LineText(std::uint64_t Start, std::uint64_t MaxBytes) const;
    // Row's line, none when it is a separator.
    std::optional<TFilterLine> RowLine(std::uint64_t Row) const;
    bool RowMatches(const TTextMatcher& Matcher, std::uint64_t Row) const;
    void FindStep();
    void CountStep();
    void EndFind(std::optional<std::uint64_t> Row);
    std::uint64_t MarkKey(const TFilterLine& Line) const noexcept;
    // The row whose line has the mark Key, among the rows found so far.
    std::optional<std::uint64_t> RowOfKey(std::uint64_t Key) const;
    // The rows whose lines are marked, ascending.
    std::vector<std::uint64_t> MarkedRows() const;
    void ReportChanged();

    // What the ruler asks of the rows.
    TRulerBar FilterBar() const override { return {fBarMaximum, fBarPage, fBarValue}; }
    double FilterBarValueOf(std::uint64_t Row) const override;
    void FilterRowsOf(std::uint64_t First, std::uint64_t End, std::vector<ELevel>& Levels,
                      std::vector<bool>& Marked) const override;
    bool FilterRowMatches(const TTextMatcher& Matcher, std::uint64_t Row) const override {
        return RowMatches(Matcher, Row);
    }
    void FilterGoToRow(std::uint64_t Row) override;
    void FilterScrollTo(int Value) override { BarMoved(Value); }
    void FilterGuarded(const std::function<void()>& Step) override { fChanges.Guarded(Step); }

    TFilterViewHost& fHost;
    const TParagraphShaper& fShaper;
    // Read errors at the entry points, told as one change of the log.
    TChangeReport fChanges{[this](std::function<void()> Step) { fHost.Post(std::move(Step)); },
                           [this] { ReportChanged(); }};
    TClock fClock;
    std::shared_ptr<const TLogDocument> fDocument;
    std::unique_ptr<TLogFilter> fFilter;
    TEntryShape fShape;
    std::shared_ptr<const TLevelRanges> fLevels;
    std::shared_ptr<const THighlightRules> fRules;
    TLookBack fLookBack;
    std::u16string fLabel;
    TFilterMarks fMarks;
    double fWidth = 0;
    double fHeight = 0;
    double fMarginX = 0;
    double fTopMargin = 0;
    double fBottomMargin = 0;
    double fRowHeight = 1;
    // The rows last painted, kept while the window draws them (their text
    // wiped when they go); the widest row painted, scrolled across by
    // fAcross; the wheel's turn short of a notch.
    std::vector<std::shared_ptr<const TLaidParagraph>> fPainted;
    int fWidest = 0;
    int fAcross = 0;
    TWheelScroll fWheel;
    bool fDragging = false;
    std::uint64_t fTop = 0;
    std::uint64_t fAnchor = 0;
    std::uint64_t fCaret = 0;
    std::uint64_t fShownCount = 0;
    int fShift = 0;
    int fBarMaximum = 0;
    int fBarValue = 0;
    int fBarPage = 1;
    int fPolls = 0;
    bool fChangeReported = false;
    std::uint64_t fCopyLimit = kCopyLimit;
    std::optional<TFindState> fFind;
    std::optional<TCountState> fCount;
    std::u16string fWrapText;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> fMatchNumber;
    TFilterRuler fRuler{*this};
};

} // namespace vortelle
