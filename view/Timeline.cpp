/*
 * Turns time buckets into bars of equal intervals, and those into rectangles, labels and hover
 * text. The constructor finds the range of the entries' times, picks an interval for the width,
 * makes the bars and shares each bucket's counts among them. The drawing and lookup methods are
 * const and read the bars, interval and width it left behind. IntervalStart fixes where bars
 * begin, and the interval choice, the bar lookup and the axis labels all go through it, so they
 * agree on the edges. Times are whole microseconds and may lie before 1970, which is why divisions
 * of them round down.
 */
#include "view/Timeline.h"

#include "logcore/LogTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vortelle {

namespace {

constexpr std::int64_t kSecond = kMicrosPerSecond;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = kMicrosPerDay;
constexpr std::int64_t kWeek = 7 * kDay;
// 1970-01-05, the first Monday of the scale: weeks start on Mondays.
constexpr std::int64_t kFirstMonday = 4 * kDay;

// Kept in ascending order: ChooseInterval takes the first step that gives few enough bars, Picture
// the first that sets labels far enough apart, and the last one is the unit for still longer
// intervals.
constexpr std::array<std::int64_t, 26> kIntervals{
    kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     kWeek,        2 * kWeek,
    4 * kWeek,   13 * kWeek,  26 * kWeek,   52 * kWeek,   104 * kWeek};

// Rounds down where plain division rounds towards zero. One microsecond before 1970 divided by a
// day gives 0 with a remainder, and the signs differ, so the result is -1, the day before. By must
// not be 0.
std::int64_t FloorDiv(std::int64_t Value, std::int64_t By) noexcept {
    const std::int64_t quotient = Value / By;
    return (Value % By != 0 && (Value < 0) != (By < 0)) ? quotient - 1 : quotient;
}

// The bars [IntervalStart(First), IntervalStart(Last)] take.
std::uint64_t BarsSpanned(std::int64_t First, std::int64_t Last, std::int64_t Interval) noexcept {
    // Both starts lie on the same grid, so the division leaves no remainder. Two times in one
    // interval give 0 + 1 = 1 bar.
    return static_cast<std::uint64_t>(
               (IntervalStart(Last, Interval) - IntervalStart(First, Interval)) / Interval) +
           1;
}

struct TCivil {
    std::int64_t Year = 1970;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// The civil date of a day count (days from 1970-01-01, proleptic Gregorian;
// the algorithm of H. Hinnant's "chrono-Compatible Low-Level Date
// Algorithms", days_from_civil's inverse).
TCivil CivilOf(std::int64_t Micros) noexcept {
    const std::int64_t days = FloorDiv(Micros, kDay);
    // Never negative, also before 1970, because days was rounded down.
    const std::int64_t inDay = (Micros - days * kDay) / kSecond;
    // Counts the days from 1 March of year 0, so that a leap day comes last in its year. Day 0
    // gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is day 1 of month 1 in
    // year 369 + 1600 + 1 = 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    TCivil civil;
    civil.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    civil.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February end the shifted year, so they belong to the next civil one.
    civil.Year = yoe + era * 400 + (civil.Month <= 2 ? 1 : 0);
    civil.Hour = static_cast<int>(inDay / 3600);
    civil.Minute = static_cast<int>(inDay / 60 % 60);
    civil.Second = static_cast<int>(inDay % 60);
    return civil;
}

std::u16string Widen(const char* Text) {
    std::u16string wide;
    for (; *Text != '\0'; ++Text) {
        // Goes through unsigned char so that a byte above 0x7F is not sign-extended. Each byte
        // becomes one unit, with no UTF-8 decoding, so this suits the ASCII texts passed here.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*Text)));
    }
    return wide;
}

std::u16string DateText(const TCivil& Civil) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(Civil.Year),
                  Civil.Month, Civil.Day);
    return Widen(text);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 errors".
std::u16string Counted(std::uint64_t Count, const char* One, const char* Many) {
    return Widen(std::to_string(Count).c_str()) + u" " + Widen(Count == 1 ? One : Many);
}

// Adds Count entries of one severity to the bars from FirstBar on, bar i
// taking the share Cumulative[i] - Cumulative[i - 1] of Cumulative.back().
void Spread(std::vector<TTimelineBar>& Bars, std::size_t FirstBar,
            std::span<const double> Cumulative, std::uint64_t TTimelineBar::*Field,
            std::uint32_t Count) {
    if (Count == 0) {
        return;
    }
    // Cumulative must have at least one element, never decrease and end above 0: its last value is
    // the divisor, and a falling value would make the unsigned share wrap.
    const double total = Cumulative.back();
    std::uint64_t given = 0;
    // Rounds the running total, not each share, so rounding losses don't add up. A count of 5 over
    // {1, 3, 4} gives totals 1, 3 and 5, and so shares of 1, 2 and 2.
    for (std::size_t i = 0; i < Cumulative.size(); ++i) {
        // The last share takes what is left, so the sum is exact.
        const std::uint64_t upTo =
            i + 1 == Cumulative.size()
                ? Count
                : static_cast<std::uint64_t>(std::floor(Count * (Cumulative[i] / total)));
        const std::uint64_t share = std::min<std::uint64_t>(upTo, Count) - given;
        Bars[FirstBar + i].*Field += share;
        given += share;
    }
}

} // namespace

std::span<const std::int64_t> TimelineIntervals() noexcept {
    return kIntervals;
}

std::int64_t IntervalStart(std::int64_t Micros, std::int64_t Interval) noexcept {
    // The epoch was a Thursday, so whole weeks are counted from the Monday after it. Time 0 with a
    // week's interval is then -4 days from the origin, rounds down to -7, and starts at -3 days,
    // Monday 1969-12-29.
    const std::int64_t origin = Interval % kWeek == 0 ? kFirstMonday : 0;
    return FloorDiv(Micros - origin, Interval) * Interval + origin;
}

std::int64_t ChooseInterval(std::int64_t First, std::int64_t Last, std::size_t MaxBars) noexcept {
    const std::uint64_t most = std::max<std::size_t>(MaxBars, 1);
    for (const std::int64_t interval : kIntervals) {
        if (BarsSpanned(First, Last, interval) <= most) {
            return interval;
        }
    }
    // Longer than the ladder: whole numbers of its last step.
    const std::int64_t step = kIntervals.back();
    const auto span = static_cast<std::uint64_t>(Last - First) / static_cast<std::uint64_t>(step);
    // A first estimate, rounded down, that may still give too many bars. For 1040 weeks from the
    // first Monday and 4 bars, span is 10 and 10 / 4 = 2 steps, or 208 weeks. That takes 6 bars,
    // so the loop below goes on to 312 weeks, which takes 4. Whole steps keep the bars starting on
    // Mondays.
    std::int64_t interval =
        step * static_cast<std::int64_t>(std::max<std::uint64_t>(span / most, 1));
    while (BarsSpanned(First, Last, interval) > most) {
        interval += step;
    }
    return interval;
}

TTimeline::TTimeline(std::span<const TTimeBucket> Buckets, double Width)
    : fBuckets(Buckets.begin(), Buckets.end()), fWidth(std::max(Width, 1.0)) {
    std::optional<std::int64_t> least;
    std::int64_t greatest = 0;
    for (const TTimeBucket& bucket : fBuckets) {
        if (bucket.Entries() == 0) {
            continue;
        }
        least = least ? std::min(*least, bucket.Min) : bucket.Min;
        greatest = std::max(greatest, bucket.Max);
    }
    // With no entries the bars stay empty and the interval 0. BarWidth, XOf, BarAt and Picture
    // test for empty bars before they divide.
    if (!least) {
        return;
    }
    greatest = std::max(greatest, *least);
    // A width of 400 allows 400 / 4 = 100 bars; a width below 4 still allows one.
    fInterval = ChooseInterval(*least, greatest,
                               static_cast<std::size_t>(std::max(1.0, fWidth / kMinBarWidth)));
    const std::int64_t origin = IntervalStart(*least, fInterval);
    // Quiet intervals get a bar too, so the bars have no gaps and a bar's index follows from its
    // start by division alone.
    fBars.resize(BarsSpanned(*least, greatest, fInterval));
    for (std::size_t i = 0; i < fBars.size(); ++i) {
        fBars[i].Start = origin + static_cast<std::int64_t>(i) * fInterval;
    }
    const auto barOf = [&](std::int64_t Micros) {
        return static_cast<std::size_t>((IntervalStart(Micros, fInterval) - origin) / fInterval);
    };
    std::vector<double> cumulative;
    for (const TTimeBucket& bucket : fBuckets) {
        if (bucket.Entries() == 0) {
            continue;
        }
        // In order: its first entry lies in the first eighth of its range
        // (writers a few milliseconds apart still are).
        const bool inOrder = bucket.First - bucket.Min <= (bucket.Max - bucket.Min) / 8;
        const std::size_t firstBar = barOf(inOrder ? bucket.Min : bucket.First);
        const std::size_t lastBar = inOrder ? barOf(bucket.Max) : firstBar;
        // The vector holds running totals, not single shares, as Spread expects. It is reused from
        // bucket to bucket to save allocations.
        cumulative.clear();
        if (firstBar == lastBar) {
            cumulative.push_back(1);
        } else if (lastBar - firstBar < kSpreadBars) {
            // The bucket's times as the span [Min, Max + 1): each bar's share
            // is the part of it that the bar covers.
            const std::int64_t end = bucket.Max + 1;
            // With bars of a minute, a bucket from 14:32:30 up to just before 14:33:30 covers 30
            // seconds of each of two bars, so 10 entries split 5 and 5. The one microsecond added
            // to Max gives a bar some share even when only Max itself falls in it.
            for (std::size_t bar = firstBar; bar <= lastBar; ++bar) {
                const std::int64_t from = std::max(fBars[bar].Start, bucket.Min);
                const std::int64_t to = std::min(fBars[bar].Start + fInterval, end);
                cumulative.push_back((cumulative.empty() ? 0.0 : cumulative.back()) +
                                     static_cast<double>(to - from));
            }
        } else {
            // A quiet stretch inside the bucket: half at each end, none in
            // between.
            cumulative.assign(lastBar - firstBar, 0.5);
            // From bar 2 to bar 7 this makes five totals of 0.5 and a final 1, so the bars in
            // between gain nothing. Of 5 entries, 2 go to bar 2 and 3 to bar 7.
            cumulative.push_back(1);
        }
        // Each severity is rounded on its own. A single error split over several bars rounds down
        // to 0 until the last one, which takes it.
        Spread(fBars, firstBar, cumulative, &TTimelineBar::Errors, bucket.Errors);
        Spread(fBars, firstBar, cumulative, &TTimelineBar::Warnings, bucket.Warnings);
        Spread(fBars, firstBar, cumulative, &TTimelineBar::Others, bucket.Others);
    }
}

double TTimeline::BarWidth() const noexcept {
    return fBars.empty() ? 0 : fWidth / static_cast<double>(fBars.size());
}

double TTimeline::XOf(std::int64_t Micros) const noexcept {
    if (fBars.empty()) {
        return 0;
    }
    // Multiplied as doubles, since the product of a long interval and many bars need not stay an
    // exact integer. A time outside the bars gives an x outside the picture, which Picture clamps.
    const double span = static_cast<double>(fInterval) * static_cast<double>(fBars.size());
    return static_cast<double>(Micros - fBars.front().Start) / span * fWidth;
}

std::optional<std::size_t> TTimeline::BarAt(double X) const noexcept {
    // Written as !(X >= 0) so that a NaN is turned away as well.
    if (fBars.empty() || !(X >= 0) || X >= fWidth) {
        return std::nullopt;
    }
    // The cap covers an X just under the right edge whose quotient rounds up to the number of
    // bars.
    return std::min(static_cast<std::size_t>(X / BarWidth()), fBars.size() - 1);
}

std::u16string TTimeline::HoverText(std::size_t Bar) const {
    // Throws std::out_of_range for an index past the last bar.
    const TTimelineBar& bar = fBars.at(Bar);
    const std::int64_t end = bar.Start + fInterval;
    std::u16string text = TimelineTimeText(bar.Start, kSecond, true);
    // The end is exclusive, so a bar from 23:00 to midnight counts as one day and its end reads
    // "00:00:00" with no date.
    const bool sameDay = FloorDiv(bar.Start, kDay) == FloorDiv(end - 1, kDay);
    if (fInterval >= kDay) {
        text = TimelineTimeText(bar.Start, kDay, true);
        if (fInterval > kDay) {
            // Names the last day the bar covers, not the one after: a week from 2026-12-14 ends at
            // 2026-12-20.
            text += u" \u2013 " + TimelineTimeText(end - kDay, kDay, true);
        }
    } else {
        text += u" \u2013 " + TimelineTimeText(end, kSecond, !sameDay);
    }
    text += u": " + Counted(bar.Entries(), "entry", "entries");
    if (bar.Errors != 0 || bar.Warnings != 0) {
        text += u" (" + Counted(bar.Errors, "error", "errors") + u", " +
                Counted(bar.Warnings, "warning", "warnings") + u")";
    }
    return text;
}

std::optional<std::pair<std::int64_t, std::int64_t>>
TTimeline::ScreenTimes(std::size_t FirstBucket, std::size_t LastBucket) const {
    if (fBuckets.empty()) {
        return std::nullopt;
    }
    LastBucket = std::min(LastBucket, fBuckets.size() - 1);
    FirstBucket = std::min(FirstBucket, LastBucket);
    // Starts one past FirstBucket so that the loop tests FirstBucket itself first. With entries
    // only in buckets 1 and 4 and a screen of 3 to 5, it stops at 2 and the span begins at bucket
    // 1. Reaching 0 means nothing at or before FirstBucket has entries, and the scan starts at
    // FirstBucket.
    std::size_t from = FirstBucket + 1;
    while (from > 0 && fBuckets[from - 1].Entries() == 0) {
        --from;
    }
    from = from == 0 ? FirstBucket : from - 1;
    std::optional<std::pair<std::int64_t, std::int64_t>> times;
    for (std::size_t i = from; i <= LastBucket; ++i) {
        const TTimeBucket& bucket = fBuckets[i];
        if (bucket.Entries() == 0) {
            continue;
        }
        times = times ? std::pair{std::min(times->first, bucket.Min),
                                  std::max(times->second, bucket.Max)}
                      : std::pair{bucket.Min, bucket.Max};
    }
    return times;
}

TTimelinePicture
TTimeline::Picture(double Height,
                   std::optional<std::pair<std::int64_t, std::int64_t>> Screen) const {
    TTimelinePicture picture;
    const double plot = std::max(0.0, Height - kAxisHeight);
    picture.AxisY = plot;
    if (fBars.empty()) {
        return picture;
    }
    // Starts at 1 because the heights are divided by it.
    std::uint64_t most = 1;
    for (const TTimelineBar& bar : fBars) {
        most = std::max(most, bar.Entries());
    }
    const double width = BarWidth();
    // A gap between bars wide enough to have one.
    const double drawn = width >= 3 ? width - 1 : width;
    picture.Pieces.reserve(fBars.size() * 2);
    for (std::size_t i = 0; i < fBars.size(); ++i) {
        const TTimelineBar& bar = fBars[i];
        double bottom = plot;
        // Errors at the foot, where a few stand out; a severity with any
        // entry is at least a pixel high.
        for (const auto& [count, kind] : {std::pair{bar.Errors, ETimelinePiece::Error},
                                          std::pair{bar.Warnings, ETimelinePiece::Warning},
                                          std::pair{bar.Others, ETimelinePiece::Other}}) {
            if (count == 0) {
                continue;
            }
            // With a plot of 100 and a tallest bar of 200 entries, 1 error and 199 others ask for
            // 0.5 and 99.5 pixels. The error is raised to 1, and the others are cut to the 99
            // left, so the stack doesn't pass the top.
            const double height =
                std::min(bottom, std::max(1.0, static_cast<double>(count) /
                                                   static_cast<double>(most) * plot));
            if (height <= 0) {
                continue;
            }
            picture.Pieces.push_back(
                {{static_cast<double>(i) * width, bottom - height, drawn, height}, kind});
            bottom -= height;
        }
    }
    if (Screen) {
        const double left = std::clamp(XOf(Screen->first), 0.0, fWidth);
        // The last time is inclusive, so the span ends a microsecond after it.
        const double right = std::clamp(XOf(Screen->second + 1), 0.0, fWidth);
        // A screen within a fraction of a bar still shows.
        const double shown = std::max(right - left, 2.0);
        // Moves left where the minimum width would pass the right edge: in a picture 400 wide, a
        // span from 399.5 is drawn from 398.
        picture.Screen = TTimelineRect{std::min(left, fWidth - shown), 0, shown, plot};
    }
    // Labels at whole steps of the ladder, far enough apart.
    std::int64_t step = fInterval;
    // The step must be a multiple of the interval so that labels meet bar edges. Bars of a minute,
    // 6 pixels wide, get a label every 15 minutes: 15 * 6 = 90, while 10 minutes give only 60.
    for (const std::int64_t interval : kIntervals) {
        if (interval >= fInterval && interval % fInterval == 0 &&
            static_cast<double>(interval / fInterval) * width >= kMinLabelGap) {
            step = interval;
            break;
        }
    }
    // For when no ladder step is wide enough. Doubling keeps the step a multiple of the interval.
    while (static_cast<double>(step / fInterval) * width < kMinLabelGap) {
        step *= 2;
    }
    const std::int64_t end =
        fBars.front().Start + fInterval * static_cast<std::int64_t>(fBars.size());
    std::optional<std::int64_t> lastDay;
    for (std::int64_t at = IntervalStart(fBars.front().Start, step); at < end; at += step) {
        // The step's grid may begin before the first bar: with bars from 14:07 and a step of 15
        // minutes, 14:00 is passed over and 14:15 is the first label.
        if (at < fBars.front().Start) {
            continue;
        }
        const std::int64_t day = FloorDiv(at, kDay);
        // An empty lastDay differs from any day, so the first label carries the date, and after it
        // only the first label of each new day.
        picture.Labels.push_back({XOf(at), TimelineTimeText(at, step, lastDay != day)});
        lastDay = day;
    }
    return picture;
}

std::u16string TimelineTimeText(std::int64_t Micros, std::int64_t Interval, bool WithDate) {
    const TCivil civil = CivilOf(Micros);
    // From a day upwards the time of day is dropped and WithDate makes no difference.
    if (Interval >= kDay) {
        return DateText(civil);
    }
    char text[16];
    if (Interval % kMinute == 0) {
        std::snprintf(text, sizeof text, "%02d:%02d", civil.Hour, civil.Minute);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", civil.Hour, civil.Minute, civil.Second);
    }
    return WithDate ? DateText(civil) + u" " + Widen(text) : Widen(text);
}

} // namespace vortelle
