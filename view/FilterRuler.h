#pragma once

// The filtered view's overview ruler: it stands for the filter's rows from
// the first to the last, with ticks where rows at error and at warning lie
// (as the pane colours them), where marked rows and the current find's
// matches lie, and the span on screen. It takes the rows in as the filter
// finds them, from the pane's own view of its rows (no pass of its own over
// the log), into ticks over row numbers whose extent doubles as the rows
// outgrow it, so that they keep their few kibibytes however many rows come.

#include "logcore/LineLevel.h"
#include "logcore/OverviewTicks.h"
#include "logcore/TextMatcher.h"
#include "view/OverviewRuler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// What the filter's ruler asks of the pane it stands in. Calls come on the
// window's thread.
class TFilterRulerHost {
public:
    virtual ~TFilterRulerHost() = default;
    // The pane's vertical bar, and the bar value it has with row Row at the
    // top (rows past the last give values past the bar's maximum).
    virtual TRulerBar FilterBar() const = 0;
    virtual double FilterBarValueOf(std::uint64_t Row) const = 0;
    // The levels rows [First, End) are coloured with and whether each is
    // marked. Throws the log's read errors.
    virtual void FilterRowsOf(std::uint64_t First, std::uint64_t End, std::vector<ELevel>& Levels,
                              std::vector<bool>& Marked) const = 0;
    // Whether row Row's line holds a match of Matcher. Throws the log's read
    // errors.
    virtual bool FilterRowMatches(const TTextMatcher& Matcher, std::uint64_t Row) const = 0;
    // Makes row Row current, at the top of the pane.
    virtual void FilterGoToRow(std::uint64_t Row) = 0;
    // Puts the pane's bar at Value.
    virtual void FilterScrollTo(int Value) = 0;
    // Runs Step, a read error it throws told as the pane tells one.
    virtual void FilterGuarded(const std::function<void()>& Step) = 0;

protected:
    TFilterRulerHost() = default;
    TFilterRulerHost(const TFilterRulerHost&) = default;
    TFilterRulerHost& operator=(const TFilterRulerHost&) = default;
};

class TFilterRuler final : public TRulerModel {
public:
    // Rows taken in at a time, and the most rows a press looks through for
    // the row of its tick's kind.
    static constexpr std::size_t kFeedRows = 4096;
    static constexpr std::uint64_t kLooks = 4096;

    // Host must outlive the ruler; Buckets: those of the ticks; FeedRows:
    // the rows Feed takes in at a time.
    explicit TFilterRuler(TFilterRulerHost& Host, std::size_t Buckets = TOverviewTicks::kBuckets,
                          std::size_t FeedRows = kFeedRows);

    // Forgets every row and tick: a new filter, or none.
    void Reset() noexcept;
    // Takes rows [Fed(), Rows) in, FeedRows at a time for as long as More()
    // says (at least one batch). Returns whether it took any. Throws the
    // log's read errors.
    bool Feed(std::uint64_t Rows, const std::function<bool()>& More);
    // The rows taken in so far.
    std::uint64_t Fed() const noexcept { return fFed; }

    // A new find: its matches, told by AddMatch, replace the last find's.
    void StartMatches(std::shared_ptr<const TTextMatcher> Matcher);
    void AddMatch(std::uint64_t Row);
    // The marks changed: MarkedRows (ascending) are now the marked rows.
    void MarksChanged(std::span<const std::uint64_t> MarkedRows);

    // The ticks (none before the first row is taken in).
    const TOverviewTicks* Ticks() const noexcept { return fTicks.get(); }

    TRulerPicture RulerPicture(double Width, double Height) override;
    // On a tick the pane goes to the first row of its kind from the pointer
    // on (from the tick's first row when there is none below the pointer).
    void RulerPress(double X, double Y, double Height) override;
    void RulerDrag(double Y, double Height) override;

private:
    // Ticks whose extent holds row Row (made when there are none), their
    // buckets merged pairwise as often as needed.
    void Hold(std::uint64_t Row);
    // The first row of [First, End) with a tick of Kind, within kLooks rows.
    std::optional<std::uint64_t> RowOf(ETick Kind, std::uint64_t First, std::uint64_t End) const;

    TFilterRulerHost& fHost;
    std::size_t fBuckets;
    std::size_t fFeedRows;
    std::unique_ptr<TOverviewTicks> fTicks;
    std::uint64_t fFed = 0;
    std::shared_ptr<const TTextMatcher> fMatcher;
    TRulerPointer fPointer;
};

} // namespace vortelle
