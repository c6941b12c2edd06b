#pragma once

// The picture of a log over time, whatever draws it: its timed entries per
// interval, each bar stacked by severity, built from the buckets of a
// TTimeBuckets snapshot (a fixed number of them, so the picture costs the
// same whatever the log's size), with the interval chosen to fit the width,
// the labels of the time axis, the span the screen shows, the bar under the
// pointer and the text that names it.
//
// A bucket in order (its first entry in file order within the first eighth
// of its range, as in every bucket of an ordered log, a few milliseconds
// between writers included) holds a short stretch of the log: its entries
// are spread over its [Min, Max] in proportion to how much of that range
// each interval covers, when that range covers at most kSpreadBars bars.
// Over more bars, the bucket holds a quiet stretch of an ordered log (the
// bars are far fewer than the buckets, so a stretch of steady writing never
// spans many): half of its entries go to the interval of its least time,
// half to that of its greatest, none to the quiet ones between. A bucket out
// of order (writers interleaved with clocks apart, a clock set back) has its
// range say little about where its entries lie: they all go to the interval
// of its first entry, which keeps them beside the entries before and after
// them in the file, not smeared over the hours a clock jump spans. Counts
// stay whole numbers and their sums exact.

#include "logcore/TimeBuckets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vortelle {

// The dialog's title.
inline constexpr std::u16string_view kTimelineTitle = u"Timeline";

// The intervals a bar can stand for, shortest first: 1, 2, 5, 10, 15, 30
// seconds, 1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2, 7 days,
// then multiples of a week.
std::span<const std::int64_t> TimelineIntervals() noexcept;

// The shortest interval that shows [First, Last] (TLogTime micros, First <=
// Last) in at most MaxBars bars (at least 1), each bar starting at a
// multiple of the interval (weeks from a Monday).
std::int64_t ChooseInterval(std::int64_t First, std::int64_t Last, std::size_t MaxBars) noexcept;

// The start of the interval that Micros falls in.
std::int64_t IntervalStart(std::int64_t Micros, std::int64_t Interval) noexcept;

// One interval's entries.
struct TTimelineBar {
    std::int64_t Start = 0; // micros
    std::uint64_t Errors = 0;
    std::uint64_t Warnings = 0;
    std::uint64_t Others = 0;

    std::uint64_t Entries() const noexcept { return Errors + Warnings + Others; }
    friend bool operator==(const TTimelineBar&, const TTimelineBar&) = default;
};

// A label of the time axis: its text centred at X.
struct TTimelineLabel {
    double X = 0;
    std::u16string Text;
};

// What a stacked piece of a bar counts: its colour is the level's.
enum class ETimelinePiece : std::uint8_t { Error, Warning, Other };

// A rectangle to fill.
struct TTimelineRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

struct TTimelinePiece {
    TTimelineRect Box;
    ETimelinePiece Kind = ETimelinePiece::Other;
};

// What the window paints, in the picture's coordinates: the bars' pieces
// above the axis, the span on screen behind them (none when not known), the
// axis line's y and its labels under it.
struct TTimelinePicture {
    std::vector<TTimelinePiece> Pieces;
    std::optional<TTimelineRect> Screen;
    double AxisY = 0;
    std::vector<TTimelineLabel> Labels;
};

class TTimeline {
public:
    // The most bars a bucket's entries are spread over in proportion.
    static constexpr std::size_t kSpreadBars = 3;
    // Bars are at least this many pixels wide; labels this far apart.
    static constexpr double kMinBarWidth = 4;
    static constexpr double kMinLabelGap = 90;
    // The height the axis and its labels take at the picture's foot.
    static constexpr double kAxisHeight = 18;

    // An empty timeline: no bucket has an entry.
    TTimeline() = default;
    // The timeline of Buckets (in file order), Width pixels wide: the
    // interval is the shortest that fits every entry's time into bars of at
    // least kMinBarWidth.
    TTimeline(std::span<const TTimeBucket> Buckets, double Width);

    bool Empty() const noexcept { return fBars.empty(); }
    std::int64_t Interval() const noexcept { return fInterval; }
    const std::vector<TTimelineBar>& Bars() const noexcept { return fBars; }
    double Width() const noexcept { return fWidth; }
    double BarWidth() const noexcept;

    // The bar at X (none off the bars).
    std::optional<std::size_t> BarAt(double X) const noexcept;
    // What the bar Bar stands for: "2026-12-14 14:32:00 – 14:33:00: 12
    // entries, 3 errors, 1 warning".
    std::u16string HoverText(std::size_t Bar) const;

    // The time span of buckets [FirstBucket, LastBucket] (the screen's
    // first and last units' buckets): from the least to the greatest time
    // of the timed buckets among them, the first one widened back to the
    // nearest timed bucket before it when it has none (the screen starts
    // inside an entry's continuation lines); none when no bucket up to
    // LastBucket has a time.
    std::optional<std::pair<std::int64_t, std::int64_t>> ScreenTimes(std::size_t FirstBucket,
                                                                     std::size_t LastBucket) const;

    // The picture Height pixels high, with the screen's span Screen (as
    // ScreenTimes gives it) marked.
    TTimelinePicture Picture(double Height,
                             std::optional<std::pair<std::int64_t, std::int64_t>> Screen) const;

    // The x of the time Micros on the bars.
    double XOf(std::int64_t Micros) const noexcept;

private:
    std::vector<TTimeBucket> fBuckets;
    std::vector<TTimelineBar> fBars;
    std::int64_t fInterval = 0;
    double fWidth = 0;
};

// A time as the axis and the hover text write it, by how fine Interval is:
// "2026-12-14" for days, "14:32" for minutes and hours, "14:32:05" for
// seconds; WithDate puts the date before a time of day.
std::u16string TimelineTimeText(std::int64_t Micros, std::int64_t Interval, bool WithDate);

} // namespace vortelle
