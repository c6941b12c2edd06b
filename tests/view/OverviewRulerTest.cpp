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

} // namespace
} // namespace vortelle
