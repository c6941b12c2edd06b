#pragma once

// Paragraphs of a large log laid out with GDI as the edit control lays out
// its lines: in the memo's font, wrapped at spaces (a word wider than the row
// is broken where it overflows), with the edit control's tab stops. The view
// layer keeps the layouts and walks their rows; this answers places in a
// paragraph and draws its rows.
//
// Every row of a font is equally high; x positions are whole pixels from the
// row's left edge, measured once per paragraph and used both to draw (as the
// glyphs' advances) and to place the caret, so the two always agree.

#include "view/ParagraphShaper.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

// The colours rows are drawn in.
struct TRowColours {
    COLORREF Text = 0;
    COLORREF SelectedText = 0;
    COLORREF SelectedBack = 0;
};

class TGdiShapedParagraph final : public TShapedParagraph {
public:
    // Lays Text out with the font selected into Dc, rows Width pixels wide
    // (at least 1), tab stops every TabWidth pixels, rows LineHeight high.
    // Text outlives the layout.
    TGdiShapedParagraph(std::u16string_view Text, HDC Dc, int Width, int TabWidth, int LineHeight);

    int Rows() const override { return static_cast<int>(fRowStarts.size()); }
    std::ptrdiff_t RowStart(int Row) const override;
    std::ptrdiff_t RowLimit(int Row) const override;
    double CaretX(int Row, std::ptrdiff_t Column) const override;
    std::ptrdiff_t ColumnAt(int Row, double X) const override;
    double RowY(int Row) const override { return static_cast<double>(Row) * fLineHeight; }
    double RowHeight(int /*Row*/) const override { return fLineHeight; }

    // Draws row Row with its top left corner at (Left, Top), the columns
    // [SelectedFrom, SelectedTo) on the selection's background. The caller
    // has selected the font and set a transparent background mode.
    void DrawRow(HDC Dc, int Row, int Left, int Top, std::ptrdiff_t SelectedFrom,
                 std::ptrdiff_t SelectedTo, const TRowColours& Colours) const;

private:
    // The x where column Column of row Row starts (clamped into the row).
    int XBefore(int Row, std::ptrdiff_t Column) const;

    std::u16string_view fText;
    int fLineHeight;
    // The first column of each row.
    std::vector<std::ptrdiff_t> fRowStarts;
    // Per unit of the text, the x its right edge has in its row.
    std::vector<int> fRight;
};

class TGdiParagraphShaper final : public TParagraphShaper {
public:
    TGdiParagraphShaper();
    ~TGdiParagraphShaper() override;
    TGdiParagraphShaper(const TGdiParagraphShaper&) = delete;
    TGdiParagraphShaper& operator=(const TGdiParagraphShaper&) = delete;

    // Lays out in Font from now on (the system font when null; the caller
    // keeps it alive).
    void SetFont(HFONT Font);
    // The font rows are drawn in.
    HGDIOBJ Font() const noexcept { return fFont != nullptr ? fFont : fDefaultFont; }

    std::unique_ptr<TShapedParagraph> Shape(std::u16string_view Text, double Width) const override;
    double LineHeight() const override { return fLineHeight; }

private:
    // A memory DC with the font selected, to measure text with.
    HDC fDc = nullptr;
    HGDIOBJ fDefaultFont = nullptr;
    HFONT fFont = nullptr;
    int fLineHeight = 1;
    int fTabWidth = 1;
};

} // namespace vortelle
