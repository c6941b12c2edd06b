// A paragraph laid out from its units' advances, as the Windows window
// measures them: where rows break, where the caret stands, what a click hits.

#include "view/MeasuredParagraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortelle {
namespace {

// Every unit TWO wide, so that a middle is a whole x.
std::vector<int> Even(std::u16string_view Text) {
    return std::vector<int>(Text.size(), 2);
}

std::vector<std::u16string> RowTexts(const TMeasuredParagraph& Laid, std::u16string_view Text) {
    std::vector<std::u16string> rows;
    for (int row = 0; row < Laid.Rows(); ++row) {
        rows.emplace_back(
            Text.substr(static_cast<std::size_t>(Laid.RowStart(row)),
                        static_cast<std::size_t>(Laid.RowLimit(row) - Laid.RowStart(row))));
    }
    return rows;
}

TEST(MeasuredParagraph, RowsBreakAfterTheLastBlankThatFitsOrWhereAWordOverflows) {
    const struct {
        std::u16string Text;
        int Width;
        std::vector<std::u16string> Rows;
    } cases[] = {
        {u"", 10, {u""}},
        {u"short", 10, {u"short"}},
        {u"ab cd ef", 10, {u"ab cd ", u"ef"}},
        // Blanks hang past the edge: they never start a row.
        {u"abcd    ef", 8, {u"abcd    ", u"ef"}},
        // A word wider than the row is broken where it overflows.
        {u"abcdefghij", 6, {u"abc", u"def", u"ghi", u"j"}},
        {u"a bcdefghij", 6, {u"a ", u"bcd", u"efg", u"hij"}},
        // A surrogate pair is never split, even in a row too narrow for it.
        {u"ab\U0001F600cd", 6, {u"ab", u"\U0001F600c", u"d"}},
        {u"\U0001F600\U0001F600", 2, {u"\U0001F600", u"\U0001F600"}},
        {u"xyz", 0, {u"x", u"y", u"z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
        const TMeasuredParagraph laid(c.Text, Even(c.Text), c.Width, 8, 3);
        EXPECT_EQ(RowTexts(laid, c.Text), c.Rows);
    }
}

TEST(MeasuredParagraph, TabsReachTheNextStopAndTheCaretFollowsTheAdvances) {
    const std::u16string text = u"a\tbc\td";
    // Advances: a 2, tab to 8, b 2, c 3, tab to 16, d 2.
    const TMeasuredParagraph laid(text, {2, 0, 2, 3, 0, 2}, 100, 8, 3);
    ASSERT_EQ(laid.Rows(), 1);
    const double carets[] = {0, 2, 8, 10, 13, 16, 18};
    for (std::ptrdiff_t column = 0; column <= 6; ++column) {
        EXPECT_EQ(laid.CaretX(0, column), carets[column]) << column;
    }
    // Past the row's end the caret stays at the end.
    EXPECT_EQ(laid.CaretX(0, 40), 18);
    EXPECT_EQ(laid.RowY(0), 0);
    EXPECT_EQ(laid.RowHeight(0), 3);
}

TEST(MeasuredParagraph, AClickLeftOfACharactersMiddleIsBeforeItAndNeverInsideAPair) {
    const std::u16string text = u"ab cd\U0001F600e";
    const TMeasuredParagraph laid(text, Even(text), 6, 8, 3);
    ASSERT_EQ(laid.Rows(), 3); // "ab ", "cd", then the pair and "e".
    const struct {
        int Row;
        double X;
        std::ptrdiff_t Column;
    } cases[] = {
        {0, -5, 0},
        {0, 0.9, 0},
        {0, 1, 1},
        {0, 2.9, 1},
        {0, 3, 2},
        {0, 99, 3},
        {1, 0, 3},
        {1, 2.9, 4},
        {1, 3, 5},
        {1, 99, 5},
        // The pair is one character four units wide: its middle is x == 2.
        {2, 1.9, 5},
        {2, 2, 7},
        {2, 99, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(laid.ColumnAt(c.Row, c.X), c.Column) << c.Row << " " << c.X;
    }
    EXPECT_EQ(laid.RowY(2), 6);
}

} // namespace
} // namespace vortelle
