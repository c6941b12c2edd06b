/*
 * Gathers ticks for the filter's rows as they are found and answers the ruler's painting, presses
 * and drags. Feed takes the rows in order, with fFed as the first row not yet taken, and Hold
 * widens the ticks before a row outside them is added. Levels, marks, matches and the bar come
 * from the host, which does the reading of the log. Matches and marks can be replaced on their
 * own, while Reset drops everything for the next filter.
 */
#include "view/FilterRuler.h"

#include <algorithm>

namespace vortelle {

// At least one of each: with no buckets the extent would start at zero and doubling would never
// reach a row, and with batches of no rows the loops in Feed and RowOf would not advance.
TFilterRuler::TFilterRuler(TFilterRulerHost& Host, std::size_t Buckets, std::size_t FeedRows)
    : fHost(Host), fBuckets(std::max<std::size_t>(Buckets, 1)),
      fFeedRows(std::max<std::size_t>(FeedRows, 1)) {}

// The ticks are dropped rather than cleared, so that the next filter starts again with one row a
// bucket and not with the extent this one grew to.
void TFilterRuler::Reset() noexcept {
    fTicks.reset();
    fFed = 0;
    fMatcher.reset();
}

void TFilterRuler::Hold(std::uint64_t Row) {
    if (!fTicks) {
        // A row a bucket, until the rows outgrow the buckets.
        fTicks = std::make_unique<TOverviewTicks>(fBuckets, fBuckets);
    }
    if (Row < fTicks->Extent()) {
        return;
    }
    std::uint64_t extent = fTicks->Extent();
    // With 4 buckets the extent starts at 4. Row 9 takes it to 8 and then 16, so a new bucket
    // holds 4 rows and the old rows 0 to 3 all land in the first.
    while (extent <= Row) {
        extent *= 2;
    }
    // The extent is the buckets times a power of two: each old bucket falls
    // whole in one new one, and its counts are added there.
    auto ticks = std::make_unique<TOverviewTicks>(extent, fBuckets);
    for (std::size_t bucket = 0; bucket < fTicks->Buckets(); ++bucket) {
        if (fTicks->Bits(bucket) == 0) {
            continue;
        }
        for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match, ETick::Mark}) {
            ticks->Add(kind, fTicks->FirstUnit(bucket), fTicks->Count(bucket, kind));
        }
    }
    fTicks = std::move(ticks);
}

bool TFilterRuler::Feed(std::uint64_t Rows, const std::function<bool()>& More) {
    if (fFed >= Rows) {
        return false;
    }
    std::vector<ELevel> levels;
    std::vector<bool> marked;
    do {
        const std::uint64_t end = std::min<std::uint64_t>(Rows, fFed + fFeedRows);
        // The host may throw here, before any tick of the batch is added and before fFed moves, so
        // a failed batch can be taken again without counting a row twice.
        fHost.FilterRowsOf(fFed, end, levels, marked);
        Hold(end - 1);
        for (std::uint64_t row = fFed; row < end; ++row) {
            const std::size_t at = static_cast<std::size_t>(row - fFed);
            // A row gets an error tick or a warning tick, not both; a mark is added beside either.
            if (at < levels.size() && levels[at] >= ELevel::Error) {
                fTicks->Add(ETick::Error, row);
            } else if (at < levels.size() && levels[at] == ELevel::Warning) {
                fTicks->Add(ETick::Warning, row);
            }
            if (at < marked.size() && marked[at]) {
                fTicks->Add(ETick::Mark, row);
            }
        }
        fFed = end;
    } while (fFed < Rows && More());
    return true;
}

void TFilterRuler::StartMatches(std::shared_ptr<const TTextMatcher> Matcher) {
    fMatcher = std::move(Matcher);
    if (fTicks) {
        fTicks->Clear(ETick::Match);
    }
}

void TFilterRuler::AddMatch(std::uint64_t Row) {
    // A match can be told for a row that Feed has not taken in yet, so room is made here too.
    Hold(Row);
    fTicks->Add(ETick::Match, Row);
}

void TFilterRuler::MarksChanged(std::span<const std::uint64_t> MarkedRows) {
    if (!fTicks) {
        return;
    }
    fTicks->Clear(ETick::Mark);
    for (const std::uint64_t row : MarkedRows) {
        // Rows not taken in yet get their marks when they are.
        if (row < fFed) {
            fTicks->Add(ETick::Mark, row);
        }
    }
}

TRulerPicture TFilterRuler::RulerPicture(double Width, double Height) {
    // Before the first row an empty set of ticks stands in, so the painting still gets the pane's
    // bar.
    if (!fTicks) {
        return PaintRuler(TOverviewTicks(1, 1), fHost.FilterBar(), Width, Height,
                          [](std::uint64_t Row) { return static_cast<double>(Row); });
    }
    return PaintRuler(*fTicks, fHost.FilterBar(), Width, Height,
                      [this](std::uint64_t Row) { return fHost.FilterBarValueOf(Row); });
}

std::optional<std::uint64_t> TFilterRuler::RowOf(ETick Kind, std::uint64_t First,
                                                 std::uint64_t End) const {
    // A tick can stand for a great many rows, so the search is cut at kLooks of them, and at the
    // rows taken in so far.
    End = std::min({End, fFed, First + kLooks});
    if (Kind == ETick::Match) {
        for (std::uint64_t row = First; fMatcher && row < End; ++row) {
            if (fHost.FilterRowMatches(*fMatcher, row)) {
                return row;
            }
        }
        return std::nullopt;
    }
    std::vector<ELevel> levels;
    std::vector<bool> marked;
    for (std::uint64_t from = First; from < End; from += fFeedRows) {
        const std::uint64_t to = std::min<std::uint64_t>(End, from + fFeedRows);
        fHost.FilterRowsOf(from, to, levels, marked);
        for (std::uint64_t row = from; row < to; ++row) {
            const std::size_t at = static_cast<std::size_t>(row - from);
            const bool hit = Kind == ETick::Mark ? at < marked.size() && marked[at]
                             : Kind == ETick::Error
                                 ? at < levels.size() && levels[at] >= ELevel::Error
                                 : at < levels.size() && levels[at] == ELevel::Warning;
            if (hit) {
                return row;
            }
        }
    }
    return std::nullopt;
}

void TFilterRuler::RulerPress(double X, double Y, double Height) {
    const TRulerBar bar = fHost.FilterBar();
    const TRulerPicture picture = RulerPicture(kRulerWidth, Height);
    const TRulerPointer::TTarget target = fPointer.Press(picture, bar, Height, X, Y);
    if (!target.Tick) {
        fHost.FilterScrollTo(target.Value);
        return;
    }
    // The search for the row reads the log, so it runs under the host's guard.
    fHost.FilterGuarded([&] {
        const TRulerTick& tick = *target.Tick;
        std::optional<std::uint64_t> row = RowOf(tick.Kind, target.From, tick.EndUnit);
        // For a tick over rows 100 to 199 with the pointer at 150, rows 150 to 199 are looked
        // through first and then 100 to 149. If neither search finds a row, the pane goes to 150
        // itself.
        if (!row && target.From > tick.FirstUnit) {
            row = RowOf(tick.Kind, tick.FirstUnit, target.From);
        }
        fHost.FilterGoToRow(row.value_or(target.From));
    });
}

void TFilterRuler::RulerDrag(double Y, double Height) {
    if (const std::optional<int> value = fPointer.Drag(fHost.FilterBar(), Height, Y)) {
        fHost.FilterScrollTo(*value);
    }
}

} // namespace vortelle
