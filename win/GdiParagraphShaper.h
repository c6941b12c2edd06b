#pragma once

// Paragraphs of a large log measured with GDI in the memo's font, with the
// edit control's tab stops, and laid out by the view layer's
// TMeasuredParagraph; x positions are whole pixels, measured once per
// paragraph and used both to draw (as the glyphs' advances) and to place the
// caret, so the two always agree.

#include "view/HighlightRules.h"
#include "view/MeasuredParagraph.h"

#include <cstddef>
#include <memory>
#include <span>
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

// A paragraph measured with the font selected into a DC and laid out as the
// edit control lays out its lines (TMeasuredParagraph), drawn with the
// advances it was laid out with.
class TGdiShapedParagraph final : public TMeasuredParagraph {
public:
    // Measures Text with the font selected into Dc and lays it out in rows
    // Width pixels wide, tab stops every TabWidth pixels, rows LineHeight
    // high. Text outlives the layout.
    TGdiShapedParagraph(std::u16string_view Text, HDC Dc, int Width, int TabWidth, int LineHeight);

    // Draws row Row with its top left corner at (Left, Top), the columns
    // [SelectedFrom, SelectedTo) on the selection's background, the columns
    // of each of Stretches (in order, none overlapping) in its colour. The
    // caller has selected the font and set a transparent background mode.
    void DrawRow(HDC Dc, int Row, int Left, int Top, std::ptrdiff_t SelectedFrom,
                 std::ptrdiff_t SelectedTo, const TRowColours& Colours,
                 std::span<const TTextStretch> Stretches = {}) const;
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
