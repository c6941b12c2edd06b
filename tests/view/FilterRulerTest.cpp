// The filter's ruler over rows a fake pane tells: ticks over row numbers that
// fill in as rows are taken in, a slice at a time, in ticks that keep their
// few kibibytes as the rows outgrow the buckets, and a press that lands on
// the row of its tick's kind.

#include "view/FilterRuler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// Rows Rows of a pane Page rows high whose bar is in rows: an error at the
// rows in Errors, warnings at those in Warnings, marks on Marked.
class TFakePane final : public TFilterRulerHost {
public:
    TRulerBar FilterBar() const override {
        return {static_cast<int>(Rows > Page ? Rows - Page : 0), static_cast<int>(Page), Top};
    }
    double FilterBarValueOf(std::uint64_t Row) const override { return static_cast<double>(Row); }
    void FilterRowsOf(std::uint64_t First, std::uint64_t End, std::vector<ELevel>& Levels,
                      std::vector<bool>& Marks) const override {
        ++Asked;
        Levels.clear();
        Marks.clear();
        for (std::uint64_t row = First; row < End; ++row) {
            Levels.push_back(Errors.count(row) != 0     ? ELevel::Error
                             : Warnings.count(row) != 0 ? ELevel::Warning
                                                        : ELevel::Info);
            Marks.push_back(Marked.count(row) != 0);
        }
    }
    bool FilterRowMatches(const TTextMatcher& /*Matcher*/, std::uint64_t Row) const override {
        return Matches.count(Row) != 0;
    }
    void FilterGoToRow(std::uint64_t Row) override { WentTo.push_back(Row); }
    void FilterScrollTo(int Value) override { Top = Value; }
    void FilterGuarded(const std::function<void()>& Step) override { Step(); }

    std::uint64_t Rows = 0;
    std::uint64_t Page = 10;
    int Top = 0;
    std::set<std::uint64_t> Errors;
    std::set<std::uint64_t> Warnings;
    std::set<std::uint64_t> Marked;
    std::set<std::uint64_t> Matches;
    std::vector<std::uint64_t> WentTo;
    mutable int Asked = 0;
};

// The errors the ticks count over rows [First, End).
unsigned ErrorsIn(const TOverviewTicks& Ticks, std::uint64_t First, std::uint64_t End) {
    unsigned count = 0;
    for (std::size_t bucket = Ticks.BucketOf(First); bucket <= Ticks.BucketOf(End - 1); ++bucket) {
        count += Ticks.Count(bucket, ETick::Error);
    }
    return count;
}

TEST(FilterRulerTest, RowsAreTakenInAsTheyComeASliceAtATimeAndTheirTicksStandForThem) {
    TFakePane pane;
    pane.Errors = {2, 7};
    pane.Warnings = {3};
    pane.Marked = {5};
    TFilterRuler ruler(pane, 16, 2);
    EXPECT_EQ(ruler.Ticks(), nullptr);
    EXPECT_TRUE(ruler.RulerPicture(kRulerWidth, 100).Ticks.empty());

    // Four rows found: two batches of two, the second one only when there
    // is time for it.
    pane.Rows = 4;
    EXPECT_TRUE(ruler.Feed(4, [] { return false; }));
    EXPECT_EQ(ruler.Fed(), 2U);
    EXPECT_TRUE(ruler.Feed(4, [] { return true; }));
    EXPECT_EQ(ruler.Fed(), 4U);
    EXPECT_FALSE(ruler.Feed(4, [] { return true; })) << "nothing new";
    const auto kinds = [&] {
        std::vector<std::pair<ETick, std::uint64_t>> seen;
        for (const TRulerTick& tick : ruler.RulerPicture(kRulerWidth, 100).Ticks) {
            for (std::uint64_t row = tick.FirstUnit; row < tick.EndUnit; ++row) {
                seen.emplace_back(tick.Kind, row);
            }
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    using TSeen = std::vector<std::pair<ETick, std::uint64_t>>;
    EXPECT_EQ(kinds(), (TSeen{{ETick::Error, 2}, {ETick::Warning, 3}}));

    // The rest come; the mark on row 5 comes with its row, and a find's
    // matches are told row by row.
    pane.Rows = 8;
    ruler.Feed(8, [] { return true; });
    ruler.StartMatches(nullptr);
    ruler.AddMatch(6);
    EXPECT_EQ(kinds(), (TSeen{{ETick::Error, 2},
                              {ETick::Error, 7},
                              {ETick::Warning, 3},
                              {ETick::Match, 6},
                              {ETick::Mark, 5}}));
    // A tick stands where the bar stands with its row at the top: eight rows
    // in a page of 10, so 9 pixels a row on a strip of 90.
    for (const TRulerTick& tick : ruler.RulerPicture(kRulerWidth, 90).Ticks) {
        SCOPED_TRACE("row " + std::to_string(tick.FirstUnit));
        EXPECT_DOUBLE_EQ(tick.Top, 9.0 * static_cast<double>(tick.FirstUnit));
    }
    ruler.MarksChanged(std::vector<std::uint64_t>{1, 6, 30});
    ruler.StartMatches(nullptr);
    EXPECT_EQ(kinds(), (TSeen{{ETick::Error, 2},
                              {ETick::Error, 7},
                              {ETick::Warning, 3},
                              {ETick::Mark, 1},
                              {ETick::Mark, 6}}))
        << "row 30 is not taken in yet";
    ruler.Reset();
    EXPECT_EQ(ruler.Fed(), 0U);
    EXPECT_EQ(ruler.Ticks(), nullptr);
}

// A million rows over 16 buckets: the buckets merge as the rows outgrow
// them, keeping every count, and the memory stays put.
TEST(FilterRulerTest, RowsOutgrowingTheBucketsMergeThemKeepingTheirCounts) {
    TFakePane pane;
    pane.Rows = 1000000;
    for (std::uint64_t row = 0; row < pane.Rows; row += 1000) {
        pane.Errors.insert(row);
    }
    pane.Errors.insert(999999);
    for (std::uint64_t row = 500000; row < 500300; ++row) {
        pane.Warnings.insert(row);
    }
    TFilterRuler ruler(pane, 16, 4096);
    std::size_t memory = 0;
    for (std::uint64_t found = 0; found < pane.Rows;) {
        found = std::min<std::uint64_t>(pane.Rows, found * 3 + 7);
        ruler.Feed(found, [] { return true; });
        ASSERT_EQ(ruler.Fed(), found);
        const TOverviewTicks& ticks = *ruler.Ticks();
        ASSERT_GT(ticks.Extent(), found - 1);
        EXPECT_EQ(ticks.Buckets(), 16U);
        if (memory == 0) {
            memory = ticks.MemoryBytes();
        }
        EXPECT_EQ(ticks.MemoryBytes(), memory);
    }
    const TOverviewTicks& ticks = *ruler.Ticks();
    EXPECT_EQ(ticks.Extent(), std::uint64_t{16} << 16) << "a power of two times the buckets";
    // 65,536 rows a bucket: 66 errors each, saturated warnings in the one
    // holding their stretch.
    EXPECT_EQ(ErrorsIn(ticks, 0, 65536), 66U);
    EXPECT_EQ(ticks.Count(ticks.BucketOf(500000), ETick::Warning), TOverviewTicks::kMaxCount);
    EXPECT_EQ(ticks.Count(ticks.BucketOf(400000), ETick::Warning), 0U);
}

TEST(FilterRulerTest, APressOnATickOfManyRowsGoesToTheRowOfItsKindAndElsewhereCentres) {
    TFakePane pane;
    pane.Rows = 4000;
    pane.Page = 40;
    pane.Errors = {1234};
    pane.Warnings = {1200, 1290};
    pane.Marked = {3000};
    pane.Matches = {3999};
    // 40 buckets of 100 rows: at the top of its tick or at its bottom, below
    // which there is none, a press takes the row of the tick's kind.
    TFilterRuler ruler(pane, 40);
    ruler.Feed(pane.Rows, [] { return true; });
    ruler.StartMatches(MakeNeedleMatcher(u"x", false, false));
    ruler.AddMatch(3999);
    const double height = 404;
    const TRulerPicture picture = ruler.RulerPicture(kRulerWidth, height);
    struct TCase {
        ETick Kind;
        std::uint64_t Row;
    };
    for (const TCase c : {TCase{ETick::Error, 1234}, TCase{ETick::Warning, 1200},
                          TCase{ETick::Mark, 3000}, TCase{ETick::Match, 3999}}) {
        SCOPED_TRACE("row " + std::to_string(c.Row));
        const auto tick = std::find_if(picture.Ticks.begin(), picture.Ticks.end(),
                                       [&](const TRulerTick& Tick) { return Tick.Kind == c.Kind; });
        ASSERT_NE(tick, picture.Ticks.end());
        pane.WentTo.clear();
        for (const double share : {0.0, 0.99}) {
            ruler.RulerPress(tick->Left + tick->Width / 2, tick->Top + share * tick->Height,
                             height);
        }
        EXPECT_EQ(pane.WentTo, (std::vector<std::uint64_t>(2, c.Row)));
    }
    // The warning below the pointer is taken before the one above it.
    const auto warning =
        std::find_if(picture.Ticks.begin(), picture.Ticks.end(),
                     [](const TRulerTick& Tick) { return Tick.Kind == ETick::Warning; });
    pane.WentTo.clear();
    ruler.RulerPress(warning->Left + 1, warning->Top + 0.5 * warning->Height + 2, height);
    EXPECT_EQ(pane.WentTo, std::vector<std::uint64_t>{1290});

    // Clear of any tick: the bar centres there, and a drag follows.
    pane.WentTo.clear();
    ruler.RulerPress(2, 200, height);
    EXPECT_TRUE(pane.WentTo.empty());
    EXPECT_EQ(pane.Top, 200 * 4000 / 404 - 20);
    ruler.RulerDrag(300, height);
    EXPECT_EQ(pane.Top, 300 * 4000 / 404 - 20);
}

} // namespace
} // namespace vortelle
