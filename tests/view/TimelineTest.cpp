#include "view/Timeline.h"

#include "logcore/LogTime.h"
#include "view/MemoTimes.h"
#include "view/TimelineModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vortelle {
namespace {

constexpr std::int64_t kSecond = kMicrosPerSecond;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = kMicrosPerDay;
// 2026-12-14 00:00:00 on the civil scale (a Monday).
constexpr std::int64_t kMonday = 20801 * kDay;

TTimeBucket Bucket(std::uint32_t Errors, std::uint32_t Warnings, std::uint32_t Others,
                   std::int64_t First, std::int64_t Min, std::int64_t Max) {
    TTimeBucket bucket;
    bucket.Errors = Errors;
    bucket.Warnings = Warnings;
    bucket.Others = Others;
    bucket.First = First;
    bucket.Min = Min;
    bucket.Max = Max;
    return bucket;
}

TEST(TimelineTest, TheIntervalIsTheShortestThatFitsFromSecondsToWeeks) {
    struct TCase {
        std::int64_t Span;
        std::size_t Bars;
        std::int64_t Interval;
    };
    const TCase cases[] = {
        {0, 100, kSecond},
        {99 * kSecond, 100, kSecond},
        {100 * kSecond, 100, 2 * kSecond},
        {10 * kMinute, 100, 10 * kSecond},
        {kHour, 100, kMinute},
        {kHour, 50, 2 * kMinute},
        {kHour, 5, 15 * kMinute},
        {kDay, 200, 10 * kMinute},
        {kDay, 30, kHour},
        {kDay, 10, 3 * kHour},
        {3 * kDay, 20, 6 * kHour},
        {3 * kDay, 3, 2 * kDay},
        {30 * kDay, 100, 12 * kHour},
        {30 * kDay, 20, 2 * kDay},
        {30 * kDay, 5, 7 * kDay},
        {365 * kDay, 10, 13 * 7 * kDay},
        {40 * 365 * kDay, 10, 3 * 104 * 7 * kDay},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "span " << c.Span << " in " << c.Bars << " bars");
        const std::int64_t interval = ChooseInterval(kMonday, kMonday + c.Span, c.Bars);
        EXPECT_EQ(interval, c.Interval);
        const std::int64_t bars =
            (IntervalStart(kMonday + c.Span, interval) - IntervalStart(kMonday, interval)) /
                interval +
            1;
        EXPECT_LE(bars, static_cast<std::int64_t>(c.Bars));
    }
    // Weeks start on a Monday; bars at whole multiples of their interval.
    EXPECT_EQ(IntervalStart(kMonday + 3 * kDay, 7 * kDay), kMonday);
    EXPECT_EQ(IntervalStart(kMonday + 90 * kSecond, kMinute), kMonday + kMinute);
    EXPECT_EQ(IntervalStart(-1, kSecond), -kSecond);
}

// A small log of heads with ISO times, levels and continuation lines.
std::u16string SmallLog() {
    std::u16string text;
    const char* levels[] = {"INFO", "ERROR", "WARN", "DEBUG", "INFO", "ERROR", "INFO"};
    for (int i = 0; i < 120; ++i) {
        const int second = i * 37 % 3600;
        char head[80];
        std::snprintf(head, sizeof head, "2026-12-14 09:%02d:%02d.%03d %s worker %d", second / 60,
                      second % 60, i, levels[i % 7], i);
        text += std::u16string(head, head + std::strlen(head)) + u"\n";
        if (i % 5 == 0) {
            text += u"    at Worker.run(Worker.java:42)\n";
        }
    }
    return text;
}

TEST(TimelineTest, TheCountsAreThoseOfTheLogsLinesByTimeAndLevel) {
    const std::u16string log = SmallLog();
    // A plain count: each head line's minute and level, read off the text.
    std::map<std::int64_t, std::array<std::uint64_t, 3>> counted;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find(u'\n', at);
        const std::u16string line = log.substr(at, end - at);
        at = end + 1;
        if (line.rfind(u"2026", 0) != 0) {
            continue;
        }
        const int minute = std::stoi(std::string(line.begin() + 14, line.begin() + 16));
        const std::u16string level = line.substr(24, line.find(u' ', 24) - 24);
        const std::size_t kind = level == u"ERROR" ? 0 : level == u"WARN" ? 1 : 2;
        ++counted[kMonday + 9 * kHour + minute * kMinute][kind];
    }
    // Each line its own bucket, and with more lines than buckets.
    for (const std::size_t buckets : {std::size_t{8192}, std::size_t{7}}) {
        SCOPED_TRACE(buckets);
        const TMemoTimes times(log, buckets);
        // 60 one-minute bars fit into 400 pixels, 2-minute bars would not be
        // needed: the interval is a minute.
        const TTimeline timeline(times.Buckets().Snapshot(), 400);
        ASSERT_EQ(timeline.Interval(), kMinute);
        std::map<std::int64_t, std::array<std::uint64_t, 3>> shown;
        std::uint64_t total = 0;
        for (const TTimelineBar& bar : timeline.Bars()) {
            if (bar.Entries() != 0) {
                shown[bar.Start] = {bar.Errors, bar.Warnings, bar.Others};
            }
            total += bar.Entries();
        }
        EXPECT_EQ(total, 120U);
        if (buckets == 8192) {
            EXPECT_EQ(shown, counted);
        }
    }
}

TEST(TimelineTest, AnOrderedBucketIsSpreadOverItsTimesAQuietOneAtItsEndsAnUnorderedOneAtItsFirst) {
    // In order: 4 errors, 40 others from 10:00:30 to 10:02:29 over three
    // one-minute bars (a quarter, a half, a quarter).
    const std::int64_t ten = kMonday + 10 * kHour;
    std::vector<TTimeBucket> buckets{
        Bucket(4, 0, 40, ten + 30 * kSecond, ten + 30 * kSecond,
               ten + 2 * kMinute + 30 * kSecond - 1),
        Bucket(0, 0, 0, 0, 0, 0),
        // Out of order: its first entry is not its least; all at 10:04.
        Bucket(0, 5, 0, ten + 4 * kMinute, ten, ten + 5 * kMinute)};
    const TTimeline timeline(buckets, 6 * TTimeline::kMinBarWidth);
    ASSERT_EQ(timeline.Interval(), kMinute);
    ASSERT_EQ(timeline.Bars().size(), 6U);
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> expected{
        {1, 0, 10}, {2, 0, 20}, {1, 0, 10}, {0, 0, 0}, {0, 5, 0}, {0, 0, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TTimelineBar& bar = timeline.Bars()[i];
        EXPECT_EQ(bar.Start, ten + static_cast<std::int64_t>(i) * kMinute);
        EXPECT_EQ(std::tuple(bar.Errors, bar.Warnings, bar.Others), expected[i]);
    }
    // Over a quiet stretch of ten minutes: half at each end. A first entry a
    // second after the least of two minutes is still in order.
    const std::vector<TTimeBucket> quiet{
        Bucket(0, 0, 10, ten, ten, ten + 10 * kMinute - 1),
        Bucket(0, 4, 0, ten + kSecond, ten, ten + 2 * kMinute - 1)};
    const TTimeline gap(quiet, 10 * TTimeline::kMinBarWidth);
    ASSERT_EQ(gap.Interval(), kMinute);
    ASSERT_EQ(gap.Bars().size(), 10U);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gap.Bars()[i].Others, i == 0 || i == 9 ? 5U : 0U);
        EXPECT_EQ(gap.Bars()[i].Warnings, i < 2 ? 2U : 0U);
    }

    // Odd counts are split without losing one.
    const std::vector<TTimeBucket> odd{Bucket(1, 1, 7, ten, ten, ten + 3 * kMinute - 1)};
    const TTimeline split(odd, 3 * TTimeline::kMinBarWidth);
    std::uint64_t errors = 0;
    std::uint64_t entries = 0;
    for (const TTimelineBar& bar : split.Bars()) {
        errors += bar.Errors;
        entries += bar.Entries();
    }
    EXPECT_EQ(errors, 1U);
    EXPECT_EQ(entries, 9U);
}

TEST(TimelineTest, ABarIsHitByItsXAndNamedByTheHoverText) {
    const std::int64_t nine = kMonday + 9 * kHour;
    const std::vector<TTimeBucket> buckets{
        Bucket(1, 0, 0, nine, nine, nine),
        Bucket(2, 1, 9, nine + kMinute, nine + kMinute, nine + kMinute + 59 * kSecond),
        Bucket(0, 0, 1, nine + 9 * kMinute, nine + 9 * kMinute, nine + 9 * kMinute)};
    // Ten one-minute bars over 60 pixels (30-second ones would not fit).
    const TTimeline timeline(buckets, 60);
    ASSERT_EQ(timeline.Interval(), kMinute);
    ASSERT_EQ(timeline.Bars().size(), 10U);
    EXPECT_EQ(timeline.BarAt(0), 0U);
    EXPECT_EQ(timeline.BarAt(5.9), 0U);
    EXPECT_EQ(timeline.BarAt(6), 1U);
    EXPECT_EQ(timeline.BarAt(59.9), 9U);
    EXPECT_EQ(timeline.BarAt(60), std::nullopt);
    EXPECT_EQ(timeline.BarAt(-1), std::nullopt);
    EXPECT_EQ(timeline.HoverText(1),
              u"2026-12-14 09:01:00 \u2013 09:02:00: 12 entries (2 errors, 1 warning)");
    EXPECT_EQ(timeline.HoverText(0),
              u"2026-12-14 09:00:00 \u2013 09:01:00: 1 entry (1 error, 0 warnings)");
    EXPECT_EQ(timeline.HoverText(9), u"2026-12-14 09:09:00 \u2013 09:10:00: 1 entry");
    EXPECT_EQ(timeline.HoverText(5), u"2026-12-14 09:05:00 \u2013 09:06:00: 0 entries");

    // A bar that ends at midnight ends on its own day (bars shorter than a
    // day never cross one); a bar of days says its first and last.
    const std::vector<TTimeBucket> late{
        Bucket(0, 0, 1, kMonday - kMinute, kMonday - kMinute, kMonday - kSecond)};
    EXPECT_EQ(TTimeline(late, TTimeline::kMinBarWidth).HoverText(0),
              u"2026-12-13 23:59:00 \u2013 00:00:00: 1 entry");
    const std::vector<TTimeBucket> over{
        Bucket(0, 0, 1, kMonday - kHour, kMonday - kHour, kMonday + kHour)};
    EXPECT_EQ(TTimeline(over, TTimeline::kMinBarWidth).HoverText(0),
              u"2026-12-13 \u2013 2026-12-14: 1 entry");
    const std::vector<TTimeBucket> weeks{
        Bucket(0, 0, 1, kMonday, kMonday, kMonday),
        Bucket(0, 0, 1, kMonday + 300 * kDay, kMonday + 300 * kDay, kMonday + 300 * kDay)};
    const TTimeline weekly(weeks, 200);
    EXPECT_EQ(weekly.Interval(), 7 * kDay);
    EXPECT_EQ(weekly.HoverText(0), u"2026-12-14 \u2013 2026-12-20: 1 entry");
}

TEST(TimelineTest, ThePictureStacksTheLevelsMarksTheScreenAndLabelsTheAxis) {
    const std::int64_t nine = kMonday + 9 * kHour;
    const std::vector<TTimeBucket> buckets{
        Bucket(1, 2, 7, nine, nine, nine), Bucket(0, 0, 0, 0, 0, 0), Bucket(0, 0, 0, 0, 0, 0),
        Bucket(0, 0, 5, nine + 30 * kMinute, nine + 30 * kMinute, nine + 30 * kMinute),
        Bucket(0, 0, 1, nine + 59 * kMinute, nine + 59 * kMinute, nine + 59 * kMinute)};
    // Sixty one-minute bars of 4 pixels.
    const TTimeline timeline(buckets, 240);
    ASSERT_EQ(timeline.Interval(), kMinute);
    const double height = 100 + TTimeline::kAxisHeight;
    // The screen shows buckets 1 to 3: back to bucket 0's time, up to 3's.
    const auto screen = timeline.ScreenTimes(1, 3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(*screen, std::pair(nine, nine + 30 * kMinute));
    EXPECT_EQ(timeline.ScreenTimes(4, 4), std::pair(nine + 59 * kMinute, nine + 59 * kMinute));

    const TTimelinePicture picture = timeline.Picture(height, screen);
    EXPECT_EQ(picture.AxisY, 100);
    // The first bar: errors at the foot, then warnings, then the rest, as
    // high as their share of the highest bar.
    ASSERT_GE(picture.Pieces.size(), 3U);
    EXPECT_EQ(picture.Pieces[0].Kind, ETimelinePiece::Error);
    EXPECT_DOUBLE_EQ(picture.Pieces[0].Box.Top + picture.Pieces[0].Box.Height, 100);
    EXPECT_DOUBLE_EQ(picture.Pieces[0].Box.Height, 10);
    EXPECT_EQ(picture.Pieces[1].Kind, ETimelinePiece::Warning);
    EXPECT_DOUBLE_EQ(picture.Pieces[1].Box.Height, 20);
    EXPECT_EQ(picture.Pieces[2].Kind, ETimelinePiece::Other);
    EXPECT_DOUBLE_EQ(picture.Pieces[2].Box.Top, 0);
    EXPECT_DOUBLE_EQ(picture.Pieces[2].Box.Height, 70);
    ASSERT_TRUE(picture.Screen);
    EXPECT_DOUBLE_EQ(picture.Screen->Left, 0);
    EXPECT_NEAR(picture.Screen->Left + picture.Screen->Width, 120, 1e-6);
    // Labels every 30 minutes (120 pixels: 10 minutes would be too close),
    // the first with its date.
    ASSERT_EQ(picture.Labels.size(), 2U);
    EXPECT_EQ(picture.Labels[0].Text, u"2026-12-14 09:00");
    EXPECT_EQ(picture.Labels[1].Text, u"09:30");
    EXPECT_DOUBLE_EQ(picture.Labels[1].X, 120);
}

class TFakeTimelineHost final : public TTimelineHost {
public:
    void Redraw() override { ++Redraws; }
    void ShowTime(std::int64_t Micros, std::size_t Bucket) override {
        Shown.push_back({Micros, Bucket});
    }
    int Redraws = 0;
    std::vector<std::pair<std::int64_t, std::size_t>> Shown;
};

TEST(TimelineModelTest, ItFillsInAsThePassRunsAndAClickShowsTheBarsTime) {
    TFakeTimelineHost host;
    TTimelineModel model(host);
    model.SetSize(100, 60);
    model.Update(nullptr, std::nullopt);
    EXPECT_EQ(model.Status(), kNoTimesYet);

    // Ten buckets of 100 bytes each.
    TTimeBuckets buckets(1000, 10);
    const std::int64_t nine = kMonday + 9 * kHour;
    model.Update(&buckets, std::pair<std::uint64_t, std::uint64_t>{0, 50});
    EXPECT_EQ(model.Status(), kNoTimesYet);
    const std::vector<TTimedEntry> first{{150, ELevel::Error, nine + 10 * kSecond},
                                         {420, ELevel::Info, nine + 20 * kSecond}};
    buckets.Add(first);
    const int redraws = host.Redraws;
    model.Update(&buckets, std::pair<std::uint64_t, std::uint64_t>{0, 50});
    EXPECT_GT(host.Redraws, redraws);
    EXPECT_EQ(model.Status(), u"2 entries so far, a bar each 1 second");
    // Nothing moved: no redraw.
    const int still = host.Redraws;
    model.Update(&buckets, std::pair<std::uint64_t, std::uint64_t>{0, 50});
    EXPECT_EQ(host.Redraws, still);
    const std::vector<TTimedEntry> more{{700, ELevel::Warning, nine + 50 * kSecond}};
    buckets.Add(more);
    buckets.SetComplete(true);
    model.Update(&buckets, std::pair<std::uint64_t, std::uint64_t>{400, 450});
    EXPECT_GT(host.Redraws, still);
    EXPECT_EQ(model.Status(), u"3 entries, a bar each 2 seconds");
    // The screen on bucket 4: the mark on 09:00:20.
    ASSERT_TRUE(model.Picture().Screen);
    EXPECT_NEAR(model.Picture().Screen->Left, model.Timeline().XOf(nine + 20 * kSecond), 1e-9);

    // Hovering names the bar; a click on it asks for its time, with the
    // first bucket that reaches it.
    const double x = model.Timeline().XOf(nine + 15 * kSecond) + 0.5;
    model.Hover(x);
    EXPECT_EQ(model.Status(), u"2026-12-14 09:00:14 \u2013 09:00:16: 0 entries");
    model.Leave();
    EXPECT_EQ(model.Status(), u"3 entries, a bar each 2 seconds");
    model.Click(x);
    ASSERT_EQ(host.Shown.size(), 1U);
    EXPECT_EQ(host.Shown[0], std::pair(nine + 14 * kSecond, std::size_t{4}));

    // The pass goes on while the pointer rests near the right end: the bar
    // under it now is named, not the one that had its index.
    model.Hover(model.Timeline().XOf(nine + 50 * kSecond) + 0.5);
    const std::vector<TTimedEntry> later{{900, ELevel::Info, nine + 9 * 60 * kSecond}};
    buckets.Add(later);
    model.Update(&buckets, std::nullopt);
    ASSERT_EQ(model.Timeline().Interval(), 30 * kSecond);
    EXPECT_EQ(model.Status(), u"2026-12-14 09:09:00 \u2013 09:09:30: 1 entry");
    model.Leave();

    // A log without times says so; View empties the picture.
    TTimeBuckets none(1000, 10);
    none.SetComplete(true);
    model.Update(&none, std::nullopt);
    EXPECT_EQ(model.Status(), kNoTimestamps);
    model.Clear();
    EXPECT_TRUE(model.Timeline().Empty());
    EXPECT_EQ(model.Status(), kNoTimesYet);
}

TEST(MemoTimesTest, TimesOfDayAloneGoOnTheDaysCountedAndAClickFindsTheLine) {
    const std::u16string log = u"23:59:58 INFO a\n23:59:59 ERROR b\n  detail\n00:00:01 WARN c\n"
                               u"00:00:03 INFO d";
    const TMemoTimes times(log);
    const std::vector<TTimeBucket> buckets = times.Buckets().Snapshot();
    ASSERT_EQ(buckets.size(), 5U);
    EXPECT_TRUE(times.Buckets().Complete());
    EXPECT_EQ(buckets[1].Errors, 1U);
    EXPECT_EQ(buckets[2].Entries(), 0U);
    EXPECT_EQ(buckets[3].Warnings, 1U);
    EXPECT_EQ(buckets[3].Min, kDay + kSecond);
    EXPECT_EQ(times.LineAtOrAfter(kDay), 3U);
    EXPECT_EQ(times.LineAtOrAfter(23 * kHour), 0U);
    EXPECT_EQ(times.LineAtOrAfter(2 * kDay), std::nullopt);
    // No timestamps: no entries, and the buckets say they are complete.
    const TMemoTimes plain(u"one\ntwo\n");
    EXPECT_EQ(TTimeline(plain.Buckets().Snapshot(), 100).Empty(), true);
}

} // namespace
} // namespace vortelle
