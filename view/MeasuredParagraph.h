#pragma once

// A paragraph laid out from the advance of each of its UTF-16 units, as the
// edit control lays out its lines: wrapped at blanks (a word wider than the
// row is broken where it overflows, never between the halves of a surrogate
// pair), blanks hanging past the row's edge, tabs to the next tab stop. A
// toolkit that measures text but does not lay it out (GDI) measures the
// advances and draws the rows; the rows, caret places and hits are here.
//
// Every row is equally high; x positions are whole units from the row's left
// edge, the same for drawing and for the caret.

#include "view/ParagraphShaper.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vortelle {

class TMeasuredParagraph : public TShapedParagraph {
public:
    // Lays Text out in rows Width wide (at least 1) from Advances, one per
    // unit of Text (a tab's is not used: it reaches the next multiple of
    // TabWidth), rows LineHeight high. Text outlives the layout.
    TMeasuredParagraph(std::u16string_view Text, const std::vector<int>& Advances, int Width,
                       int TabWidth, int LineHeight);

    int Rows() const override { return static_cast<int>(fRowStarts.size()); }
    std::ptrdiff_t RowStart(int Row) const override;
    std::ptrdiff_t RowLimit(int Row) const override;
    double CaretX(int Row, std::ptrdiff_t Column) const override { return XBefore(Row, Column); }
    // The caret place before the character X is left of the middle of.
    std::ptrdiff_t ColumnAt(int Row, double X) const override;
    double RowY(int Row) const override { return static_cast<double>(Row) * fLineHeight; }
    double RowHeight(int /*Row*/) const override { return fLineHeight; }

    // The x where column Column of row Row starts (clamped into the row).
    int XBefore(int Row, std::ptrdiff_t Column) const;
    std::u16string_view Text() const noexcept { return fText; }
    int LineHeight() const noexcept { return fLineHeight; }

private:
    std::u16string_view fText;
    int fLineHeight;
    // The first column of each row.
    std::vector<std::ptrdiff_t> fRowStarts;
    // Per unit of the text, the x its right edge has in its row.
    std::vector<int> fRight;
};

} // namespace vortelle
