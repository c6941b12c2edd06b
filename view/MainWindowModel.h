#pragma once

// What the main window does with a log, whatever draws it: View opens a log
// and routes it to the memo or the large view, judges whether its bytes are
// text and which further pass phrase reads it, and says so in the notice; F5
// shows it with that pass phrase; find goes to whichever of the memo, the
// large view and the filter shows the log (the memo's own find and count
// are here); the filter is entered and left; go to line; a change of the log
// on disk closes what showed it; and after each of these the keyboard focus
// goes where a user expects it.
//
// The window gives the memo control and the panes (TMainWindowHost); the
// large view's and the filter view's models are this model's, driven by the
// window's pane widgets (their TPaneHost), and what they tell beside painting
// is routed here: a find's end, a line chosen in the filter, Esc leaving it,
// the index done, a change of the log on disk.
// Errors are exceptions with the system's messages: the window's guard shows
// them in the error box.

#include "crypto/SecureWipe.h"
#include "logcore/LogCount.h"
#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "logcore/LogTime.h"
#include "logcore/TextMatcher.h"
#include "logcore/TimeSeek.h"
#include "sysutil/Settings.h"
#include "view/FilterViewModel.h"
#include "view/HighlightRules.h"
#include "view/LargeViewModel.h"
#include "view/MemoRuler.h"
#include "view/MemoTimes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vortelle {

// The three ways the window shows a log, in the memo's rectangle.
enum class EPane { Memo, Large, Filter };

class TMainWindowHost {
public:
    virtual ~TMainWindowHost() = default;
    // The memo control: shows Text (only when it differs from what it shows,
    // so an unchanged log keeps its place; empty empties it); its text (a
    // copy the caller wipes) and its selection in UTF-16 units, "\n" line
    // breaks; selects [First, Last) and scrolls it into view, its first row
    // at the top when AtTop (else the find dialog, when open, moves off it).
    virtual void SetMemoText(std::u16string_view Text) = 0;
    virtual TWiped<std::u16string> MemoText() const = 0;
    virtual std::pair<std::size_t, std::size_t> MemoSelection() const = 0;
    virtual void SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) = 0;
    // The memo's marked lines (indexes from 0, ascending); marks (Marked) or
    // unmarks the memo's lines Lines. A mark stays with its line through
    // edits elsewhere, goes with it, and stays on the first part of a line
    // split in two; a new text has none.
    virtual std::vector<std::uint64_t> MemoMarks() const = 0;
    virtual void MarkMemoLines(std::span<const std::uint64_t> Lines, bool Marked) = 0;
    // The log shown is closed or replaced: a selection of its text that the
    // system serves to other programs (X11's PRIMARY) is given up.
    virtual void ForgetSelection() = 0;
    // Shows or hides Pane, in the memo's rectangle; the keyboard focus.
    virtual void SetPaneShown(EPane Pane, bool Shown) = 0;
    virtual void Focus(EPane Pane) = 0;
    virtual bool Focused(EPane Pane) const = 0;
    // Notice() or MemoBadge() changed.
    virtual void BadgesChanged() = 0;
    // The timer that calls PollMemoCount() every TPaneModel::kPollMs while
    // the memo's matches are counted.
    virtual void SetMemoCounting(bool On) = 0;
    // Tells the user that Needle was not found (a message box).
    virtual void SayNotFound(const std::u16string& Needle) = 0;
    // A find in Pane (the large view or the filter) selected a match on the
    // rows from Top to Bottom (in the pane's coordinates): the find dialog,
    // when open, moves off them.
    virtual void KeepFindClear(EPane Pane, double Top, double Bottom) = 0;
    // Lines() changed (the large view's index is complete): the Go to Line
    // dialog, when open, says the new range.
    virtual void LinesChanged() = 0;

protected:
    TMainWindowHost() = default;
    TMainWindowHost(const TMainWindowHost&) = default;
    TMainWindowHost& operator=(const TMainWindowHost&) = default;
};

// The matcher factory of a build without regular expressions: the needle,
// as a whole word when asked; throws Exception with RegexUnavailableMessage()
// for a regular expression.
std::shared_ptr<const TTextMatcher> MakeNeedleOnlyMatcher(const TFindWhat& What);

// The filter of What: its needle read as an expression whose terms Make
// compiles, each with What's options. Throws Exception with
// FilterSyntaxMessage() for a needle that is no expression, and what Make
// throws.
std::shared_ptr<const TFilterExpression> MakeFilterExpression(
    const TFindWhat& What,
    const std::function<std::shared_ptr<const TTextMatcher>(const TFindWhat&)>& Make);

class TMainWindowModel {
public:
    // The matcher of a regular expression or a whole word; throws Exception
    // naming a pattern it refuses.
    using TMatcherFactory = std::function<std::shared_ptr<const TTextMatcher>(const TFindWhat&)>;

    // Every reference must outlive the model. LargePane and FilterPane are
    // the widgets that show Large() and FilterView(), whose paragraphs Shaper
    // lays out (CacheSize of them kept by the large view).
    TMainWindowModel(TMainWindowHost& Host, TPaneHost& LargePane, TPaneHost& FilterPane,
                     const TParagraphShaper& Shaper, TMatcherFactory MakeMatcher,
                     TMemoLimits MemoLimits, std::size_t CacheSize = TParagraphCache::kCacheSize);
    ~TMainWindowModel();
    TMainWindowModel(const TMainWindowModel&) = delete;
    TMainWindowModel& operator=(const TMainWindowModel&) = delete;

    // The models the pane widgets drive (Filtered() says whether the filter
    // is shown).
    TLargeViewModel& Large() noexcept { return fLarge; }
    TFilterViewModel& FilterView() noexcept { return fFilter; }

    TMemoLimits MemoLimits() const noexcept { return fMemoLimits; }
    void SetMemoLimits(TMemoLimits Limits) noexcept { fMemoLimits = Limits; }

    // The start of View: whatever the last log still does ends, the memo is
    // emptied and shown, before the window asks for a file.
    void Clear() noexcept;
    // Reads, decrypts and shows the log File with the default pass phrase of
    // the settings (read once for this load), or with the further pass
    // phrase PassphraseName: in the memo when its text keeps within the memo
    // limits, else in the large view; the text gets the focus and the notice
    // what it needs. Throws the settings' errors (the code page's before the
    // open errors, the pass phrase's after them), the open, read and
    // decryption errors and std::bad_alloc; the memo is left empty on every
    // failure.
    void Load(const std::filesystem::path& File, const std::string* PassphraseName = nullptr);
    // F5: the log again with the pass phrase the notice names; nothing when
    // it names none.
    void ShowWithNamedPassphrase();
    const std::optional<std::string>& SuggestedPassphrase() const noexcept { return fSuggested; }
    // The notice over the text: the judgement of its bytes, the runs of
    // repeated cipher blocks, and the highlight rules of the settings that
    // are not used (each named with the first log shown after it appears in
    // the settings, not again), one line each; empty when there is none.
    std::u16string Notice() const;
    // The large view's index reached more runs of repeated cipher blocks.
    void RepeatedBlocksFound();
    const TLogDocument* Document() const noexcept { return fDocument.get(); }
    // The highlight rules of the settings, read with the last log loaded:
    // what the memo colours its lines with (the panes have them already).
    std::shared_ptr<const THighlightRules> HighlightRules() const noexcept { return fRules; }
    EPane Shown() const noexcept { return fPane; }

    // Finds What in whatever shows the log, after the selection (before it
    // when Backward), going on past the end from the start. In the memo the
    // find is made at once and its matches counted in the background; the
    // large view and the filter find in the background and tell their host.
    // Throws what MakeMatcher throws.
    void Find(const TFindWhat& What, bool Backward);
    // F8: selects the head line of the next entry at Least or above (the
    // previous one when Backward) in whatever shows the log, and scrolls it
    // into view; past the end it goes on from the start, and the find badge
    // says so or that there is none.
    void JumpToLevel(bool Backward, ELevel Least);
    // Ctrl+F2, Ctrl+M: marks the caret's line, or every line of the
    // selection (unmarks them when all were marked), in whatever shows the
    // log. Marks last until the next View or F5, the filter's included.
    void ToggleMark();
    // F2: selects the next marked line (the previous one when Backward) and
    // shows it at the top; past the end it goes on from the start, and the
    // find badge says so or that no line is marked.
    void JumpToMark(bool Backward);
    // Ctrl+Shift+C: the marked lines onto the clipboard, each led by its
    // number ("123: text"); in the filter, its rows that are marked. Throws
    // Exception with CopyLimitMessage past the copy limit.
    void CopyMarked();
    // The find dialog closed: finds still running stop.
    void CancelFinds() noexcept;
    // The memo's find badge: its wrap-around, "Match n of m" once counted.
    std::u16string MemoBadge() const;
    bool MemoCounting() const noexcept { return fMemoCountRunning; }
    // The memo's timer while its matches are counted.
    void PollMemoCount();
    // The memo's text changed (a new log, an edit): its last find is over.
    void MemoTextChanged();
    // The memo's overview ruler, whose match ticks the memo's count fills
    // (none: no ticks). Ruler must outlive its use here.
    void SetMemoRuler(TMemoRuler* Ruler) noexcept { fMemoRuler = Ruler; }

    // The lines of the log for the Go to Line dialog: known, or at most so
    // many while the large view's index is not done.
    struct TLineRange {
        std::optional<std::uint64_t> Known;
        std::uint64_t Most = 1;
    };
    TLineRange Lines() const;
    // The line Entered asks for: decimal digits only, from 1 to the known lines
    // (to Most while they are not known); nullopt for anything else.
    static std::optional<std::uint64_t> LineEntered(std::u16string_view Entered,
                                                    const TLineRange& Range) noexcept;
    // Shows line Line (from 1) at the top, selected whole, leaving the
    // filter first; the large view waits for its index to get there.
    void GoToLine(std::uint64_t Line);
    // The time Entered asks for when it is no line number (LineEntered):
    // "14:32", "14:32:05.120", "2026-12-14 14:32:05.120", a date alone
    // (ParseTimeQuery); nullopt for anything else.
    static std::optional<TTimeQuery> TimeEntered(std::u16string_view Entered) noexcept;
    // What the Go to Line dialog takes: a line number (GoToLine) or a time
    // (GoToTime); false, and nothing done, for anything else.
    bool GoToEntered(std::u16string_view Entered);
    // Shows the head line of the first entry in file order whose time is at
    // or after Query's, at the top and selected whole, leaving the filter
    // first; a time of day alone is on the log's first day, or the next day
    // when the log starts after it. A time outside the log (or a log
    // without times) is said in the find badge, naming where the log begins
    // and ends. The memo scans the log's text as it was decrypted; the large
    // view waits until its entries' times are recorded. From then on the
    // find badge shows the caret line's time, and the time from the nearest
    // marked line above it.
    void GoToTime(const TTimeQuery& Query);
    // The same for a time on the log's scale (a timeline's bar: TLogTime).
    void GoToTime(TLogTime Time);
    // The memo's caret moved: the badge's time follows it.
    void MemoCaretMoved();

    // Shows, in place of the log's text, only its lines that hold a match of
    // What (that hold none when Invert), read from the file as it was
    // decrypted; what was shown waits, as it was. A filter running is
    // replaced. With MarkedOnly, only the marked lines (all of them when
    // What's needle is empty). Options: whole entries and lines of context.
    // Throws what MakeMatcher throws (the filter shown stays).
    void Filter(const TFindWhat& What, bool Invert, bool MarkedOnly = false,
                TFilterOptions Options = {});
    // Leaves the filter: the log as it was left, or line Line at the top.
    void LeaveFilter(std::optional<std::uint64_t> Line = std::nullopt);
    bool Filtered() const noexcept { return fFilter.IsOpen(); }

    // ---- The timeline
    // The time buckets of the log shown: over the memo's lines, built from
    // the log as it was decrypted (not the memo's edits) at the first call
    // after it was shown; over the large view's bytes, null while its pass
    // has none; null without a log. Valid until the log is closed or
    // replaced. Throws the read and decryption errors of the memo's log,
    // once.
    const TTimeBuckets* TimelineBuckets();
    // The units of TimelineBuckets() on screen: the large view's first and
    // last rows' bytes, or the memo's lines MemoLines (from 0) that the
    // window shows; none while the filter shows the log.
    std::optional<std::pair<std::uint64_t, std::uint64_t>>
    TimelineScreen(std::pair<std::uint64_t, std::uint64_t> MemoLines);
    // A click on the timeline: GoToTime at Micros.
    void ShowTimelineTime(std::int64_t Micros);

    // The large view or the filter found the log changed on disk: everything
    // that showed it closes, the memo is emptied and shown, and the change
    // is thrown as an Exception with ChangedMessage(FileName) (UTF-8).
    [[noreturn]] void LogChanged(const std::string& FileName);
    // Pane's find ended: "Cannot find" said, or the match kept clear of the
    // find dialog.
    void FindEnded(EPane Pane, bool Found, const std::u16string& Needle);
    // The name of the log last loaded, as messages show it (UTF-8).
    std::string FileNameShown() const;

private:
    // Ends what the log shown does and forgets it; the memo keeps its text.
    void CloseLog() noexcept;
    // Shows Pane, the others hidden, with the notice and badge placed over it.
    void ShowPane(EPane Pane);
    void CloseLarge() noexcept;
    void CloseFilter() noexcept;
    void ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize);
    // Reads the highlight rules of the settings for the panes and the memo;
    // the rules not used that were not named before go in the notice.
    void LoadHighlightRules();
    bool FindInMemo(const TTextMatcher& Matcher, bool Backward, bool& Wrapped);
    void JumpInMemo(bool Backward, ELevel Least);
    void CountInMemo(const TFindWhat& What, std::shared_ptr<const TTextMatcher> Matcher,
                     std::size_t Match);
    void ForgetMemoFind() noexcept;
    // The times of the memo's log's lines (by line index), read once.
    const std::vector<TLineTime>& MemoTimes();
    std::optional<std::int64_t> MemoLineTime(std::uint64_t Line) const;
    std::u16string MemoTimeBadge() const;
    // The memo's lines that the selection covers: [first, last] indexes.
    std::pair<std::uint64_t, std::uint64_t> MemoSelectedLines(std::u16string_view Shown) const;

    class TLargeEvents;
    class TFilterEvents;

    TMainWindowHost& fHost;
    // The panes' hosts: the widgets' TPaneHost, with what the panes tell
    // beside painting routed to this model.
    std::unique_ptr<TLargeEvents> fLargeEvents;
    std::unique_ptr<TFilterEvents> fFilterEvents;
    TLargeViewModel fLarge;
    TFilterViewModel fFilter;
    TMatcherFactory fMakeMatcher;
    TMemoLimits fMemoLimits;
    EPane fPane = EPane::Memo;
    // The log last loaded, what a filter reads, and the further pass phrase
    // its notice names.
    std::filesystem::path fFileName;
    // Counts the logs closed: a pane's report of a change on disk posted
    // before its log closed is dropped, so one change is told once.
    std::uint64_t fLogsClosed = 0;
    std::shared_ptr<TLogDocument> fDocument;
    std::optional<std::string> fSuggested;
    std::u16string fNotice;
    std::u16string fBlocksNotice;
    std::shared_ptr<const THighlightRules> fRules = std::make_shared<const THighlightRules>();
    std::u16string fRulesNotice;
    // The notice of a log whose timestamps leave the date or the year unsaid.
    std::u16string fTimeNotice;
    // The memo's log's timestamp form and its lines' times (Start: the line's
    // index), and whether the badge shows the caret line's time.
    TTimeForm fMemoForm;
    std::optional<std::vector<TLineTime>> fMemoTimes;
    bool fMemoTimeBadge = false;
    std::vector<THighlightRuleLine> fRuleLines;
    // The rules not used that a notice named already, as "<name>=<rule>".
    std::set<std::string> fNamedRules;
    // The memo's last find: the count of its matches, what it counts, and
    // what the badge says.
    std::unique_ptr<TLogCount> fMemoCount;
    TFindWhat fMemoCounted;
    bool fMemoCountRunning = false;
    std::u16string fMemoWrapText;
    bool fMemoNumbering = false;
    // The memo's marks while the filter shows its log (the memo's blocks
    // are told each change).
    TLineMarks fMemoMarks;
    TMemoRuler* fMemoRuler = nullptr;
    // The memo's times for the timeline, built when first asked for.
    std::unique_ptr<TMemoTimes> fTimelineTimes;
    bool fTimelineTimesTried = false;
};

} // namespace vortelle
