#pragma once

// The background work over the log a view shows: its index, then the levels
// of its entries (a pass of their own once the index is done), one search at
// a time, the count of the matches of the last find, and a look at the file
// on disk every few polls. While a search or a count runs the level pass
// waits, so the work the user asked for has the processors. The jobs run on
// worker threads; the view polls them from its own timer, so every result and
// every report arrives on the window's thread, inside the view's events.
// Standard library only: any front-end can poll it.

#include "logcore/LevelPass.h"
#include "logcore/LineIndex.h"
#include "logcore/LogCount.h"
#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "logcore/LogSearch.h"
#include "logcore/LogTime.h"
#include "logcore/OverviewTicks.h"
#include "logcore/TextMatcher.h"
#include "logcore/TimeBuckets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vortelle {

class TBackgroundWork {
public:
    // The interval the owner polls at.
    static constexpr int kPollMs = 30;
    // Polls between two looks at the file on disk.
    static constexpr int kChangePolls = 8;

    using TMatch = std::pair<TTextPos, TTextPos>;

    // What polling tells the owner. A handler may stop the work; it may
    // throw, and the exception leaves Poll.
    struct THandlers {
        // A search ended: its match (none when not found) and its needle.
        std::function<void(const std::optional<TMatch>& Match, const std::u16string& Needle)>
            SearchEnded;
        // The log changed on disk or could no longer be read.
        std::function<void()> FileChanged;
        // Work was running at this poll: its progress has moved on.
        std::function<void()> Progressed;
        // The index found more runs of repeated cipher blocks, or a run
        // grew: RepeatedBlocks() tells them.
        std::function<void()> BlocksRepeated;
    };

    explicit TBackgroundWork(THandlers Handlers);
    // Cancels and waits for the jobs.
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // Starts indexing Document, after stopping any work on another log.
    // Ticks, when given, are over the log's bytes: the level pass marks the
    // heads of the entries at warning or above as it finds them, and each
    // count the starts of its matches (those of the count before, or of a
    // count cancelled, cleared).
    void Start(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<TOverviewTicks> Ticks = nullptr);
    // Cancels every job and forgets the log.
    void Stop() noexcept;

    // True from Start until the index is complete and taken in.
    bool Indexing() const noexcept { return fIndexer != nullptr; }
    bool Finding() const noexcept { return fSearch != nullptr; }
    // Paragraphs of the log once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept { return fParagraphCount; }

    // The lines of the log once indexed, else nullopt.
    std::optional<std::uint64_t> LineCount() const noexcept;
    // The runs of repeated cipher blocks the index has reached so far.
    const TRepeatedBlocks& RepeatedBlocks() const noexcept { return fBlocks; }
    // True from the index's end until the level pass is done.
    bool RecordingLevels() const noexcept { return fLevelPass != nullptr; }
    // The entries at warning or above the level pass has found so far (it
    // starts once the index is done; null while no log is open), and the
    // entry shape learnt from the log when it was opened.
    std::shared_ptr<const TLevelRanges> Levels() const noexcept { return fLevels; }
    const TEntryShape& EntryShape() const noexcept { return fShape; }
    // The times of the log's entries, which the level pass records beside
    // their levels (complete once it is done; null while no log is open),
    // and the timestamp form learnt with the entry shape.
    std::shared_ptr<const TTimeBuckets> TimeBuckets() const noexcept { return fTimes; }
    const TTimeForm& TimeForm() const noexcept { return fTimeForm; }
    // Line Line of the log (from 1; past the last, the last), or nullopt
    // while the index has not counted up to its end (or no log is open).
    // Throws what reading the log throws.
    std::optional<TLineSpan> LocateLine(std::uint64_t Line) const;
    // The numbers of the lines that start at Starts (ascending), or nullopt
    // while the index has not counted up to them (or no log is open).
    // Throws what reading the log throws.
    std::optional<std::vector<std::uint64_t>>
    LineNumbersAt(std::span<const std::uint64_t> Starts) const;

    // Starts Request on the log, in place of a search still running. With
    // WrapAround, a search that reaches the log's end (its start, backward)
    // without a match goes on from the start (the end) up to where it began.
    void Find(TFindRequest Request, bool WrapAround = false);
    // Cancels the search; false when none ran.
    bool CancelFind() noexcept;
    // True when the search that ended last went on past the end or the
    // start (read it in SearchEnded).
    bool Wrapped() const noexcept { return fWrapped; }

    // Starts counting Matcher's matches over the whole log, What naming
    // them, unless the count of the same What runs or is done. While a
    // search runs the count waits for it to end, so the match is found with
    // every worker thread, and numbered after.
    void Count(const TFindWhat& What, std::shared_ptr<const TTextMatcher> Matcher);
    // Numbers the match that starts at First, in the count's order.
    void NumberMatch(TTextPos First);
    bool Counting() const noexcept;
    // Cancels the count and forgets it; false when none ran.
    bool CancelCount() noexcept;
    // "Match Number of Total" of the match numbered last, once known.
    struct TMatchNumber {
        std::uint64_t Number = 0;
        std::uint64_t Total = 0;
        friend bool operator==(const TMatchNumber&, const TMatchNumber&) = default;
    };
    std::optional<TMatchNumber> MatchNumber() const;

    // What the work does now, for the view to show: "Finding 40% (Esc
    // cancels)", "Indexing 12%", or empty when idle.
    std::u16string ProgressText() const;

    // Takes in what the jobs have finished and tells the handlers, in this
    // order: the index's error, the search's outcome, a change on disk, and
    // otherwise the progress of work that was running.
    void Poll();

private:
    THandlers fHandlers;
    std::shared_ptr<const TLogDocument> fDocument;
    std::unique_ptr<TLogIndexer> fIndexer;
    std::unique_ptr<TLevelPass> fLevelPass;
    // Pauses the level pass while a search or a count runs.
    void YieldLevels() noexcept;
    std::unique_ptr<TLogSearch> fSearch;
    bool fWrapAround = false;
    bool fWrapping = false;
    bool fWrapped = false;
    std::unique_ptr<TLogCount> fCount;
    // A count of Matcher's matches, each marked on fTicks.
    std::unique_ptr<TLogCount> NewCount(std::shared_ptr<const TTextMatcher> Matcher) const;
    std::shared_ptr<TOverviewTicks> fTicks;
    // The matcher of a count that waits for the search to end.
    std::shared_ptr<const TTextMatcher> fCountWaiting;
    TFindWhat fCounted;
    // The index's line counts, kept when the index is done.
    std::shared_ptr<const TLineIndex> fLines;
    std::shared_ptr<TLevelRanges> fLevels;
    TEntryShape fShape;
    TTimeForm fTimeForm;
    std::shared_ptr<TTimeBuckets> fTimes;
    std::uint64_t fParagraphCount = 0;
    TRepeatedBlocks fBlocks;
    std::uint64_t fBlockChanges = 0;
    int fPolls = 0;
};

} // namespace vortelle
