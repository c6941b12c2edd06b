// The memo's overview ruler over a memo whose rows are its lines: ticks
// where its bar stands with their line at the top, a press on a tick that
// holds many lines landing on the line of the tick's level, and the picture's
// joining of ticks that touch.

#include "view/OverviewRuler.h"
#include "view/MemoRuler.h"

#include "tests/view/FakeMemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using test::TFakeMemo;

constexpr double kStrip = 300;

// Sixty lines "line n" (from 0), at Info but for those given.
void ShowLines(TFakeMemo& Memo, TMemoRuler& Ruler, const std::vector<std::pair<int, ELevel>>& At) {
    std::vector<std::u16string> lines;
    std::vector<ELevel> levels(60, ELevel::Info);
    for (int i = 0; i < 60; ++i) {
        const std::string line = "line " + std::to_string(i);
        lines.emplace_back(line.begin(), line.end());
    }
    for (const auto& [line, level] : At) {
        levels[static_cast<std::size_t>(line)] = level;
    }
    Memo.Show(lines, levels);
    Ruler.TextShown(Memo.Units);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Ruler.AddLine(Memo.Starts[i], levels[i]);
    }
}

TEST(MemoRulerTest, ATickStandsWhereTheBarStandsWithItsLineAtTheTopAndAPressGoesThere) {
    TFakeMemo memo;
    TMemoRuler ruler(memo);
    ShowLines(memo, ruler, {{7, ELevel::Error}, {20, ELevel::Fatal}, {33, ELevel::Warning}});
    const TRulerPicture picture = ruler.RulerPicture(kRulerWidth, kStrip);
    ASSERT_EQ(picture.Ticks.size(), 3U);
    struct TCase {
        int Line;
        ETick Kind;
    };
    for (const TCase c :
         {TCase{7, ETick::Error}, TCase{20, ETick::Error}, TCase{33, ETick::Warning}}) {
        SCOPED_TRACE("line " + std::to_string(c.Line));
        memo.Top = 0;
        const TRulerPicture before = ruler.RulerPicture(kRulerWidth, kStrip);
        const auto tick =
            std::find_if(before.Ticks.begin(), before.Ticks.end(), [&](const TRulerTick& T) {
                return T.Kind == c.Kind &&
                       T.FirstUnit == memo.Starts[static_cast<std::size_t>(c.Line)];
            });
        ASSERT_NE(tick, before.Ticks.end());
        ruler.RulerPress(tick->Left + 1, tick->Top + 1, kStrip);
        EXPECT_EQ(memo.Top, c.Line);
        const TRulerPicture there = ruler.RulerPicture(kRulerWidth, kStrip);
        EXPECT_DOUBLE_EQ(there.SpanTop, tick->Top);
        EXPECT_DOUBLE_EQ(there.SpanTop, RulerY(memo.MemoBar(), kStrip, c.Line));
    }
    // Fewer lines than there are levels: the ticks that went go.
    ShowLines(memo, ruler, {{7, ELevel::Warning}});
    const TRulerPicture again = ruler.RulerPicture(kRulerWidth, kStrip);
    ASSERT_EQ(again.Ticks.size(), 1U);
    EXPECT_EQ(again.Ticks[0].Kind, ETick::Warning);
}

// Marked lines are ticks of their own, and go when the lines are told again
// without their mark.
TEST(MemoRulerTest, MarkedLinesHaveTicksTillTheyAreToldAgainUnmarked) {
    TFakeMemo memo;
    TMemoRuler ruler(memo);
    ShowLines(memo, ruler, {{5, ELevel::Error}});
    const auto tell = [&](std::initializer_list<std::size_t> Marked) {
        ruler.TextShown(memo.Units);
        for (std::size_t i = 0; i < memo.Starts.size(); ++i) {
            ruler.AddLine(memo.Starts[i], i == 5 ? ELevel::Error : ELevel::Info,
                          std::find(Marked.begin(), Marked.end(), i) != Marked.end());
        }
    };
    const auto marks = [&] {
        std::vector<std::size_t> units;
        for (const TRulerTick& tick : ruler.RulerPicture(kRulerWidth, kStrip).Ticks) {
            if (tick.Kind == ETick::Mark) {
                units.push_back(tick.FirstUnit);
            }
        }
        return units;
    };
    tell({5, 40});
    EXPECT_EQ(marks(), (std::vector<std::size_t>{memo.Starts[5], memo.Starts[40]}));
    tell({40});
    EXPECT_EQ(marks(), (std::vector<std::size_t>{memo.Starts[40]}));
    tell({});
    EXPECT_TRUE(marks().empty());
}

// A press on a mark's tick that stands for many lines shows the marked
// line at the top, not the line under the pointer.
TEST(MemoRulerTest, APressOnAMarksTickOfManyLinesGoesToTheMarkedLine) {
    TFakeMemo memo;
    // Four buckets over sixty lines: about fifteen lines a tick.
    TMemoRuler ruler(memo, 4);
    ShowLines(memo, ruler, {});
    memo.Marked = {25};
    ruler.TextShown(memo.Units);
    for (std::size_t i = 0; i < memo.Starts.size(); ++i) {
        ruler.AddLine(memo.Starts[i], ELevel::Info, i == 25);
    }
    const TRulerPicture picture = ruler.RulerPicture(kRulerWidth, kStrip);
    ASSERT_EQ(picture.Ticks.size(), 1U);
    const TRulerTick tick = picture.Ticks[0];
    EXPECT_LT(tick.FirstUnit, memo.Starts[20]);
    ruler.RulerPress(tick.Left + 1, RulerY(memo.MemoBar(), kStrip, 18) + 1, kStrip);
    EXPECT_EQ(memo.Top, 25);
}

// A tick that stands for many lines, or a run of ticks joined, takes a
// press to the first line of its kind from where the pointer is on it.
TEST(MemoRulerTest, APressOnATickOfManyLinesGoesToTheFirstLineOfItsKindThere) {
    TFakeMemo memo;
    // Four buckets over sixty lines: about fifteen lines a tick.
    TMemoRuler ruler(memo, 4);
    ShowLines(memo, ruler,
              {{17, ELevel::Warning},
               {21, ELevel::Error},
               {50, ELevel::Warning},
               {3, ELevel::Fatal},
               {35, ELevel::Error},
               {52, ELevel::Error}});
    const TRulerPicture picture = ruler.RulerPicture(kRulerWidth, kStrip);
    const auto tickOf = [&](ETick Kind, int Line) {
        const std::size_t unit = memo.Starts[static_cast<std::size_t>(Line)];
        return *std::find_if(picture.Ticks.begin(), picture.Ticks.end(), [&](const TRulerTick& T) {
            return T.Kind == Kind && T.FirstUnit <= unit && unit < T.EndUnit;
        });
    };
    struct TCase {
        const char* Name;
        ETick Kind;
        int Line;    // the line the pointer is over
        int Landing; // the line at the top after the press
    };
    const TCase cases[] = {
        // The warnings' tick of lines 16 to 30 begins a line above its warning.
        {"a warning in its bucket", ETick::Warning, 17, 17},
        // The errors' ticks run from line 0 to the end, joined: the pointer
        // over line 36 goes to the error at 52, not the run's first at 3.
        {"an error from where the pointer is on a joined run", ETick::Error, 36, 52},
        {"a warning of the last bucket", ETick::Warning, 50, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRulerTick tick = tickOf(c.Kind, c.Line);
        EXPECT_LT(tick.FirstUnit, memo.Starts[static_cast<std::size_t>(c.Line)]);
        memo.Top = 0;
        ruler.RulerPress(tick.Left + 1, RulerY(memo.MemoBar(), kStrip, c.Line) + 1, kStrip);
        EXPECT_EQ(memo.Top, std::min(c.Landing, memo.MemoBar().Maximum));
    }
}

// Where ticks of several kinds lie at one height, a press takes the one of
// the lane under the pointer.
TEST(OverviewRulerTest, APressTakesTheTickOfTheLaneUnderThePointer) {
    TOverviewTicks ticks(100);
    for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match}) {
        ticks.Add(kind, 40);
    }
    const TRulerPicture picture =
        PaintRuler(ticks, {90, 10, 0}, kRulerWidth, 100,
                   [](std::uint64_t Unit) { return static_cast<double>(Unit); });
    ASSERT_EQ(picture.Ticks.size(), 3U);
    for (const TRulerTick& tick : picture.Ticks) {
        const std::optional<TRulerTick> hit = RulerTickAt(picture, tick.Left + tick.Width / 2, 41);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Kind, tick.Kind);
    }
    EXPECT_EQ(RulerTickAt(picture, kRulerWidth + 5, 41)->Kind, ETick::Match) << "the nearest lane";
    EXPECT_EQ(RulerTickAt(picture, 2, 39)->Kind, ETick::Error) << "a pixel above";
    EXPECT_FALSE(RulerTickAt(picture, 2, 30));
}

TEST(OverviewRulerTest, TicksThatTouchAreOneAndEachKindKeepsItsLane) {
    TOverviewTicks ticks(100);
    for (const std::uint64_t unit : {10, 11, 12, 50}) {
        ticks.Add(ETick::Warning, unit);
    }
    ticks.Add(ETick::Match, 11);
    ticks.Add(ETick::Mark, 90);
    const TRulerBar bar{90, 10, 0};
    const TRulerPicture picture = PaintRuler(
        ticks, bar, kRulerWidth, 100, [](std::uint64_t Unit) { return static_cast<double>(Unit); });
    // Warnings at 10-12 join; the one at 50 stands alone; then the match and
    // the mark, drawn in that order over them.
    ASSERT_EQ(picture.Ticks.size(), 4U);
    EXPECT_EQ(picture.Ticks[0].Kind, ETick::Warning);
    EXPECT_EQ(picture.Ticks[0].FirstUnit, 10U);
    EXPECT_EQ(picture.Ticks[0].EndUnit, 13U);
    EXPECT_DOUBLE_EQ(picture.Ticks[0].Top, 10);
    // Down to the last one's bottom, each at least kMinTickHeight tall.
    EXPECT_DOUBLE_EQ(picture.Ticks[0].Height, 2 + kMinTickHeight);
    EXPECT_EQ(picture.Ticks[1].FirstUnit, 50U);
    EXPECT_DOUBLE_EQ(picture.Ticks[1].Height, kMinTickHeight);
    EXPECT_EQ(picture.Ticks[2].Kind, ETick::Match);
    EXPECT_EQ(picture.Ticks[3].Kind, ETick::Mark);
    for (const TRulerTick& tick : picture.Ticks) {
        EXPECT_GE(tick.Left, 0);
        EXPECT_LE(tick.Left + tick.Width, kRulerWidth);
    }
    // Errors, warnings and matches side by side, none over another.
    ticks.Add(ETick::Error, 11);
    const TRulerPicture all = PaintRuler(
        ticks, bar, kRulerWidth, 100, [](std::uint64_t Unit) { return static_cast<double>(Unit); });
    const auto laneOf = [&all](ETick Kind) {
        return *std::find_if(all.Ticks.begin(), all.Ticks.end(),
                             [Kind](const TRulerTick& Tick) { return Tick.Kind == Kind; });
    };
    EXPECT_LE(laneOf(ETick::Error).Left + laneOf(ETick::Error).Width, laneOf(ETick::Warning).Left);
    EXPECT_LE(laneOf(ETick::Warning).Left + laneOf(ETick::Warning).Width,
              laneOf(ETick::Match).Left);
    EXPECT_DOUBLE_EQ(picture.SpanTop, 0);
    EXPECT_DOUBLE_EQ(picture.SpanHeight, 10);
}

// The ticks of Kind in Picture, top to bottom.
std::vector<TRulerTick> TicksOf(const TRulerPicture& Picture, ETick Kind) {
    std::vector<TRulerTick> ticks;
    for (const TRulerTick& tick : Picture.Ticks) {
        if (tick.Kind == Kind) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

TEST(OverviewRulerTest, ATicksStrengthGrowsWithItsCountFromALoneOneToTheDensest) {
    struct TCase {
        std::uint32_t Count;
        std::uint32_t Densest;
        double Strength;
    };
    for (const TCase c : {TCase{0, 10, 0}, TCase{1, 1, 1}, TCase{7, 7, 1},
                          TCase{1, 2, 0.35 + 0.65 * 5 / 7}, TCase{1, 1000, kLoneTickStrength},
                          TCase{25, 100, 0.35 + 0.65 * 3 / 7}, TCase{1000, 1000, 1}}) {
        SCOPED_TRACE(std::to_string(c.Count) + " of " + std::to_string(c.Densest));
        EXPECT_NEAR(TickStrength(c.Count, c.Densest), c.Strength, 1e-9);
    }
    double before = 0;
    for (std::uint32_t count = 1; count <= 1000; ++count) {
        const double strength = TickStrength(count, 1000);
        ASSERT_GE(strength, before) << count;
        ASSERT_GE(strength, kLoneTickStrength) << count;
        before = strength;
    }
}

// Units 10 a bucket, a bucket a pixel: a stretch of 100 errors a bucket, one
// of 25, and a lone error; a lone warning in its own lane.
TEST(OverviewRulerTest, ADenseLaneIsDrawnWithTheStrengthOfEachStretchAndALoneTickStillShows) {
    TOverviewTicks ticks(1000, 100);
    for (std::size_t bucket = 0; bucket < 60; ++bucket) {
        ticks.Add(ETick::Error, 10 * bucket, bucket < 30 ? 100 : 25);
    }
    ticks.Add(ETick::Error, 805);
    ticks.Add(ETick::Warning, 505);
    const TRulerPicture picture =
        PaintRuler(ticks, {90, 10, 0}, kRulerWidth, 100,
                   [](std::uint64_t Unit) { return static_cast<double>(Unit) / 10; });
    const std::vector<TRulerTick> errors = TicksOf(picture, ETick::Error);
    ASSERT_EQ(errors.size(), 3U);
    const double dense = 1;
    const double middle = TickStrength(25, 100);
    EXPECT_LT(middle, dense);
    EXPECT_GT(middle, kLoneTickStrength);
    struct TCase {
        double Top;
        double Bottom;
        double Strength;
        std::uint64_t FirstUnit;
        std::uint64_t EndUnit;
    };
    const TCase expected[] = {{0, 30, dense, 0, 300},
                              {30, 59 + kMinTickHeight, middle, 300, 600},
                              {80, 80 + kMinTickHeight, kLoneTickStrength, 800, 810}};
    for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        // Ticks of unequal strength meet without overlapping.
        EXPECT_DOUBLE_EQ(errors[i].Top, expected[i].Top);
        EXPECT_DOUBLE_EQ(errors[i].Top + errors[i].Height, expected[i].Bottom);
        EXPECT_DOUBLE_EQ(errors[i].Strength, expected[i].Strength);
        EXPECT_EQ(errors[i].FirstUnit, expected[i].FirstUnit);
        EXPECT_EQ(errors[i].EndUnit, expected[i].EndUnit);
    }
    const std::vector<TRulerTick> warnings = TicksOf(picture, ETick::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_DOUBLE_EQ(warnings[0].Strength, 1) << "the densest of its lane";
}

// A calm log's lone errors are drawn full, as before ticks had strengths,
// the last one too, in a short group;
// a lane that holds errors everywhere at one density is one full bar, and
// with an incident denser than the rest, the rest is drawn weaker.
TEST(OverviewRulerTest, ACalmLogsLoneErrorsAreFullAndAnEvenlyDenseLaneIsEven) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const auto valueOf = [](std::uint64_t Unit) { return static_cast<double>(Unit >> 8); };
    const TRulerBar bar{static_cast<int>(kGiB >> 8), 1000, 0};
    TOverviewTicks calm(kGiB);
    calm.Add(ETick::Error, 12345);
    calm.Add(ETick::Error, kGiB / 2);
    // The last of 4,096 buckets in groups of six is in a group of four.
    calm.Add(ETick::Error, kGiB - 1);
    for (const TRulerTick& tick :
         TicksOf(PaintRuler(calm, bar, kRulerWidth, 700, valueOf), ETick::Error)) {
        EXPECT_DOUBLE_EQ(tick.Strength, 1);
        EXPECT_GE(tick.Height, kMinTickHeight);
    }

    // 4,096 buckets on 700 pixels: some pixels take five buckets, some six,
    // and still every tick is as strong as the next.
    TOverviewTicks even(kGiB);
    for (std::size_t bucket = 0; bucket < even.Buckets(); ++bucket) {
        even.Add(ETick::Error, even.FirstUnit(bucket), 40);
    }
    const std::vector<TRulerTick> bar1 =
        TicksOf(PaintRuler(even, bar, kRulerWidth, 700, valueOf), ETick::Error);
    ASSERT_EQ(bar1.size(), 1U);
    EXPECT_DOUBLE_EQ(bar1[0].Strength, 1);

    for (std::size_t bucket = 2000; bucket < 2100; ++bucket) {
        even.Add(ETick::Error, even.FirstUnit(bucket), TOverviewTicks::kMaxCount);
    }
    const std::vector<TRulerTick> incident =
        TicksOf(PaintRuler(even, bar, kRulerWidth, 700, valueOf), ETick::Error);
    ASSERT_EQ(incident.size(), 3U);
    EXPECT_LT(incident[0].Strength, 1);
    EXPECT_DOUBLE_EQ(incident[1].Strength, 1);
    EXPECT_LE(incident[1].FirstUnit, even.FirstUnit(2000));
    EXPECT_GE(incident[1].EndUnit, even.FirstUnit(2100));
    EXPECT_DOUBLE_EQ(incident[2].Strength, incident[0].Strength);
}

} // namespace
} // namespace vortelle
