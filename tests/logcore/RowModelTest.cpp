// The large view's rows and scroll bar range, without a window: a layout of
// fixed-length paragraphs stands in for the laid-out log, so logs of any size
// cost nothing and every call the model makes is counted.

#include "logcore/RowModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace vortelle {

void PrintTo(const TRowPos& Pos, std::ostream* Out) {
    *Out << "{" << Pos.Paragraph << ", " << Pos.Row << "}";
}

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A log of Size bytes in paragraphs of Length bytes (the last one may be
// shorter); paragraph i has Rows[i % Rows.size()] rows, each Height tall.
class TFakeLayout final : public TRowSource {
public:
    TFakeLayout(std::uint64_t Size, std::uint64_t Length, std::vector<int> Rows = {1},
                double Height = 1)
        : fSize(Size), fLength(Length), fRows(std::move(Rows)), fHeight(Height) {}

    // The log is now Size bytes long.
    void SetSize(std::uint64_t Size) { fSize = Size; }

    TParagraphRows ParagraphRows(std::uint64_t Start) const override {
        Ask(Start);
        EXPECT_EQ(Start % fLength, 0u) << "not a paragraph start: " << Start;
        EXPECT_LT(Start, fSize);
        const std::uint64_t next = Start + std::min(fLength, fSize - Start);
        return {Start, next, next == fSize, fRows[(Start / fLength) % fRows.size()]};
    }
    std::uint64_t ParagraphStartAt(std::uint64_t Offset) const override {
        Ask(Offset);
        EXPECT_LE(Offset, fSize);
        return std::min(Offset, fSize - 1) / fLength * fLength;
    }
    double RowHeight(TRowPos Row) const override {
        Ask(Row.Paragraph);
        return fHeight;
    }

    std::uint64_t LastStart() const { return (fSize - 1) / fLength * fLength; }

    // Calls made so far.
    mutable std::uint64_t Asked = 0;
    // Offsets from here on cannot be read.
    std::optional<std::uint64_t> FailFrom;

private:
    void Ask(std::uint64_t Offset) const {
        ++Asked;
        if (FailFrom && Offset >= *FailFrom) {
            throw std::runtime_error("Stream read error");
        }
    }

    std::uint64_t fSize;
    std::uint64_t fLength;
    std::vector<int> fRows;
    double fHeight;
};

TEST(RowModelTest, TheBarRangeFitsAnIntForLogsOfAnySize) {
    const struct {
        std::uint64_t Size;
        int Maximum;
        int PageStep; // for 40 rows
    } cases[] = {
        {1, 1, 4000},
        {1000, 1000, 4000},
        {kGiB, 1 << 30, 4000},
        // Beyond 1 GiB, halved until it fits.
        {kGiB + 1, 1 << 29, 2000},
        {2 * kGiB + 2, 1 << 29, 1000},
        {4 * kGiB + 1005, (1 << 29) + 125, 500},
        {UINT64_MAX, (1 << 30) - 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const TFakeLayout layout(c.Size, 100);
        TRowModel model(layout);
        model.Open(c.Size);
        EXPECT_EQ(model.BarMaximum(), c.Maximum);
        EXPECT_EQ(model.BarPageStep(40), c.PageStep);
        // Taking a log lays out nothing.
        EXPECT_EQ(layout.Asked, 0u);
    }
}

TEST(RowModelTest, TheBarsEndsAreTheLogsEnds) {
    // 100-byte paragraphs of 2 rows; 10 rows fill the room. Logs with more
    // rows than an int holds are mapped without walking them.
    for (const std::uint64_t size :
         {std::uint64_t{10000}, 4 * kGiB + 1005, std::uint64_t{1} << 50, UINT64_MAX}) {
        SCOPED_TRACE(size);
        TFakeLayout layout(size, 100, {2});
        TRowModel model(layout);
        model.Open(size);
        model.SetRoom(10);
        model.SetTop({});
        const TRowPos endTop{layout.LastStart() - 4 * 100, 0};
        EXPECT_EQ(model.EndTop(), endTop);

        EXPECT_EQ(model.BarValue(), 0);
        EXPECT_EQ(model.TopAtBarValue(0), TRowPos{});
        EXPECT_EQ(model.TopAtBarValue(-1), TRowPos{});
        EXPECT_EQ(model.TopAtBarValue(model.BarMaximum()), endTop);
        EXPECT_EQ(model.TopAtBarValue(INT_MAX), endTop);

        model.ScrollToEnd();
        EXPECT_EQ(model.Top(), endTop);
        EXPECT_EQ(model.BarValue(), model.BarMaximum());
        // Only the end shows the maximum, one row before it shows less.
        model.ScrollRows(-1);
        EXPECT_EQ(model.Top(), (TRowPos{endTop.Paragraph - 100, 1}));
        EXPECT_LT(model.BarValue(), model.BarMaximum());

        // Past either end by more rows than the log has.
        model.ScrollRows(-3);
        model.ScrollRows(INT64_MAX);
        EXPECT_EQ(model.Top(), endTop);
        model.ScrollToStart();
        model.ScrollRows(3);
        model.ScrollRows(INT64_MIN);
        EXPECT_EQ(model.Top(), TRowPos{});

        // The middle of the bar is the middle of the log, to within a bar
        // step; its top row starts at most a row (50 bytes) before it.
        const int middle = model.BarMaximum() / 2;
        model.SetTop(model.TopAtBarValue(middle));
        const std::uint64_t step = size / static_cast<std::uint64_t>(model.BarMaximum());
        const std::uint64_t paragraph = model.Top().Paragraph;
        EXPECT_LE(paragraph, size / 2);
        EXPECT_GE(paragraph, size / 2 - 2 * step - 100);
        EXPECT_LE(model.BarValue(), middle);
        EXPECT_GE(model.BarValue(), middle - 50);

        EXPECT_LT(layout.Asked, 200u);
    }
}

TEST(RowModelTest, MovingByRowsCrossesParagraphsAndStopsAtTheEnds) {
    // Paragraphs at 0, 10, 20, 30 and 40 with 1, 3, 2, 1 and 4 rows.
    const TFakeLayout layout(50, 10, {1, 3, 2, 1, 4});
    TRowModel model(layout);
    model.Open(50);
    const struct {
        TRowPos From;
        std::int64_t Rows;
        TRowPos To;
    } cases[] = {
        {{0, 0}, 0, {0, 0}},   {{0, 0}, 1, {10, 0}},          {{0, 0}, 3, {10, 2}},
        {{0, 0}, 4, {20, 0}},  {{10, 1}, 4, {30, 0}},         {{30, 0}, -3, {10, 2}},
        {{10, 1}, -2, {0, 0}}, {{10, 1}, -100, {0, 0}},       {{0, 0}, 100, {40, 3}},
        {{40, 3}, 1, {40, 3}}, {{20, 1}, INT64_MAX, {40, 3}}, {{20, 1}, INT64_MIN, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.From.Paragraph << "/" << c.From.Row << " by " << c.Rows);
        EXPECT_EQ(model.MoveRows(c.From, c.Rows), c.To);
    }

    // In a huge log, thousands of paragraphs up from its middle.
    const std::uint64_t huge = std::uint64_t{1} << 40;
    const TFakeLayout hugeLayout(huge, 100, {3});
    TRowModel hugeModel(hugeLayout);
    hugeModel.Open(huge);
    const std::uint64_t middle = huge / 2 / 100 * 100;
    EXPECT_EQ(hugeModel.MoveRows({middle, 0}, -3001), (TRowPos{middle - 1001 * 100, 2}));
    EXPECT_EQ(hugeModel.MoveRows({middle, 1}, 3001), (TRowPos{middle + 1000 * 100, 2}));
}

TEST(RowModelTest, TheTopIsClampedIntoTheLog) {
    // As above; 5 rows fill the room, so the end shows from paragraph 30 on.
    const TFakeLayout layout(50, 10, {1, 3, 2, 1, 4});
    TRowModel model(layout);
    model.Open(50);
    model.SetRoom(5);
    const struct {
        TRowPos Asked;
        TRowPos Top;
    } cases[] = {
        {{10, 7}, {10, 2}}, {{10, -3}, {10, 0}}, {{20, 1}, {20, 1}},
        {{30, 0}, {30, 0}}, {{40, 2}, {30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Asked.Paragraph << "/" << c.Asked.Row);
        model.SetTop(c.Asked);
        EXPECT_EQ(model.Top(), c.Top);
    }
    EXPECT_EQ(model.BarValue(), 50);
}

TEST(RowModelTest, TheEndTopAddsTheRealRowHeights) {
    const struct {
        double Height;
        double Room;
        std::uint64_t RowsShown;
    } cases[] = {
        {1.5, 10, 6},
        // A room filled exactly, within rounding of the heights.
        {2.5, 10, 4},
        {2.5, 9.9999, 4},
        {2.5, 9.99, 3},
        // Less room than a row: the last row still shows.
        {3, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Height << " in " << c.Room);
        const TFakeLayout layout(1000, 10, {1}, c.Height);
        TRowModel model(layout);
        model.Open(1000);
        model.SetRoom(c.Room);
        EXPECT_EQ(model.EndTop(), (TRowPos{1000 - 10 * c.RowsShown, 0}));
    }

    // Another room gives another end.
    const TFakeLayout layout(1000, 10);
    TRowModel model(layout);
    model.Open(1000);
    model.SetRoom(10);
    EXPECT_EQ(model.EndTop(), (TRowPos{900, 0}));
    model.SetRoom(20);
    EXPECT_EQ(model.EndTop(), (TRowPos{800, 0}));
}

TEST(RowModelTest, EnsureVisibleScrollsAsLittleAsItCan) {
    // 100 paragraphs of one row, 10 of them on screen from paragraph 50 on.
    const TFakeLayout layout(1000, 10);
    TRowModel model(layout);
    model.Open(1000);
    model.SetRoom(10);
    const struct {
        TRowPos Row;
        bool Moved;
        TRowPos Top;
    } cases[] = {
        {{500, 0}, false, {500, 0}}, {{590, 0}, false, {500, 0}}, {{400, 0}, true, {400, 0}},
        {{700, 0}, true, {610, 0}},  {{990, 0}, true, {900, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row.Paragraph);
        model.SetTop({500, 0});
        EXPECT_EQ(model.EnsureVisible(c.Row), c.Moved);
        EXPECT_EQ(model.Top(), c.Top);
    }
}

TEST(RowModelTest, AReadErrorLeavesTheModelAsItWas) {
    // The second half of the log cannot be read, its end neither.
    TFakeLayout layout(1000, 10);
    TRowModel model(layout);
    model.Open(1000);
    model.SetRoom(10);
    model.SetTop({100, 0});
    layout.FailFrom = 500;
    EXPECT_THROW(model.ScrollToEnd(), std::runtime_error);
    EXPECT_THROW(model.ScrollRows(60), std::runtime_error);
    EXPECT_THROW(model.SetTop(model.TopAtBarValue(700)), std::runtime_error);
    EXPECT_EQ(model.Top(), (TRowPos{100, 0}));
    // The end was not worked out from half the rows.
    model.ScrollRows(20);
    EXPECT_EQ(model.Top(), (TRowPos{300, 0}));
    layout.FailFrom.reset();
    model.ScrollToEnd();
    EXPECT_EQ(model.Top(), (TRowPos{900, 0}));
}

TEST(RowModelTest, ClosedItMovesNothingAndReopenedItForgetsTheOldLog) {
    TFakeLayout small(100, 10);
    TRowModel model(small);
    model.SetTop({50, 0});
    model.ScrollRows(5);
    model.ScrollToEnd();
    EXPECT_FALSE(model.EnsureVisible({50, 0}));
    EXPECT_EQ(model.Top(), TRowPos{});
    EXPECT_EQ(model.BarMaximum(), 0);
    EXPECT_EQ(model.BarValue(), 0);
    EXPECT_EQ(small.Asked, 0u);

    model.Open(100);
    model.SetRoom(3);
    model.ScrollToEnd();
    EXPECT_EQ(model.Top(), (TRowPos{70, 0}));
    model.Close();
    EXPECT_EQ(model.Top(), TRowPos{});
    EXPECT_EQ(model.BarMaximum(), 0);
    // The same layout on a shorter log: its own end.
    small.SetSize(50);
    model.Open(50);
    model.ScrollToEnd();
    EXPECT_EQ(model.Top(), (TRowPos{20, 0}));
    EXPECT_EQ(model.BarMaximum(), 50);
}

} // namespace
} // namespace vortelle
