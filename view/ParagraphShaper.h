#pragma once

// What a window's toolkit does for a view of a large log: lay one paragraph
// out in rows (Qt's QTextLayout, GDI's text measurement) and answer places in
// it. Everything else a view does with the rows is the view layer's, the same
// for every toolkit.
//
// Columns are UTF-16 units of the paragraph's text; x and y are in the
// toolkit's unit (pixels), from the row's left edge and the paragraph's top.

#include <cstddef>
#include <memory>
#include <string_view>

namespace vortelle {

// One paragraph laid out. It may refer to the text it was made from, which
// outlives it.
class TShapedParagraph {
public:
    virtual ~TShapedParagraph() = default;
    // The rows it is laid out in, at least one.
    virtual int Rows() const = 0;
    // The first column of row Row, and the column its text ends at, the space
    // a wrapped row breaks at included.
    virtual std::ptrdiff_t RowStart(int Row) const = 0;
    virtual std::ptrdiff_t RowLimit(int Row) const = 0;
    // The x of the caret before Column in row Row, and the caret place of row
    // Row nearest to X.
    virtual double CaretX(int Row, std::ptrdiff_t Column) const = 0;
    virtual std::ptrdiff_t ColumnAt(int Row, double X) const = 0;
    // The top of row Row within the paragraph, and its height.
    virtual double RowY(int Row) const = 0;
    virtual double RowHeight(int Row) const = 0;

protected:
    TShapedParagraph() = default;
    TShapedParagraph(const TShapedParagraph&) = default;
    TShapedParagraph& operator=(const TShapedParagraph&) = default;
};

class TParagraphShaper {
public:
    virtual ~TParagraphShaper() = default;
    // Lays Text out in rows Width wide (at least 1), in the view's font, with
    // the memo's wrapping and tab stops. Text outlives the result.
    virtual std::unique_ptr<TShapedParagraph> Shape(std::u16string_view Text,
                                                    double Width) const = 0;
    // The height of a row of the font, for rows not laid out.
    virtual double LineHeight() const = 0;

protected:
    TParagraphShaper() = default;
    TParagraphShaper(const TParagraphShaper&) = default;
    TParagraphShaper& operator=(const TParagraphShaper&) = default;
};

} // namespace vortelle
