/*
 * The constructor walks the text from left to right, going back to a word's start when it wraps,
 * and leaves two tables: where each row starts and, per unit, the right edge within its own row.
 * Rows, caret places and hits are then answered from these tables without measuring again.
 */
#include "view/MeasuredParagraph.h"

#include <algorithm>

namespace vortelle {

namespace {

bool IsBlank(char16_t Unit) noexcept {
    return Unit == u' ' || Unit == u'\t';
}

bool IsLowSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

} // namespace

TMeasuredParagraph::TMeasuredParagraph(std::u16string_view Text, const std::vector<int>& Advances,
                                       int Width, int TabWidth, int LineHeight)
    : fText(Text), fLineHeight(LineHeight) {
    Width = std::max(1, Width);
    // At 0 the remainder taken for a tab would divide by zero.
    TabWidth = std::max(1, TabWidth);
    fRight.assign(Text.size(), 0);
    fRowStarts.push_back(0);
    std::size_t rowStart = 0;
    std::size_t lastBlank = 0;
    bool blankInRow = false;
    int x = 0;
    for (std::size_t i = 0; i < Text.size();) {
        const char16_t unit = Text[i];
        const int step = unit == u'\t' ? TabWidth - x % TabWidth : Advances[i];
        // Blanks hang past the edge, as in the edit control; a surrogate pair
        // wider than the row stays whole.
        const bool mayBreak = i > rowStart && !(IsLowSurrogate(unit) && i == rowStart + 1);
        if (!IsBlank(unit) && mayBreak && x + step > Width) {
            std::size_t next = i;
            if (blankInRow) {
                // The word's units are measured again from x 0, overwriting their edges. With
                // Width 4 and advances of 1, "ab cd" overflows at d, so the new row starts at c,
                // index 3. The blank lies in this row, so the new start is always past the old
                // one.
                next = lastBlank + 1;
            } else if (IsLowSurrogate(unit)) {
                next = i - 1;
            }
            fRowStarts.push_back(static_cast<std::ptrdiff_t>(next));
            rowStart = next;
            i = next;
            x = 0;
            blankInRow = false;
            continue;
        }
        x += step;
        fRight[i] = x;
        if (IsBlank(unit)) {
            lastBlank = i;
            blankInRow = true;
        }
        ++i;
    }
}

std::ptrdiff_t TMeasuredParagraph::RowStart(int Row) const {
    // The constructor always stores a first row, so the upper bound is never below 0, even for an
    // empty text.
    return fRowStarts[static_cast<std::size_t>(std::clamp(Row, 0, Rows() - 1))];
}

std::ptrdiff_t TMeasuredParagraph::RowLimit(int Row) const {
    return Row + 1 < Rows() ? fRowStarts[static_cast<std::size_t>(Row) + 1]
                            : static_cast<std::ptrdiff_t>(fText.size());
}

int TMeasuredParagraph::XBefore(int Row, std::ptrdiff_t Column) const {
    const std::ptrdiff_t start = RowStart(Row);
    Column = std::min(Column, RowLimit(Row));
    // At the row's start the unit before belongs to the previous row, so its edge would be wrong
    // here.
    return Column <= start ? 0 : fRight[static_cast<std::size_t>(Column - 1)];
}

std::ptrdiff_t TMeasuredParagraph::ColumnAt(int Row, double X) const {
    const std::ptrdiff_t limit = RowLimit(Row);
    std::ptrdiff_t column = RowStart(Row);
    while (column < limit) {
        std::ptrdiff_t next = column + 1;
        if (next < limit && IsLowSurrogate(fText[static_cast<std::size_t>(next)])) {
            ++next;
        }
        // Doubling X avoids halving the sum: between edges 10 and 15, X 12 gives 24 < 25 and stays
        // before the character, 12.5 goes past it.
        if (2 * X < XBefore(Row, column) + XBefore(Row, next)) {
            return column;
        }
        column = next;
    }
    return limit;
}

} // namespace vortelle
