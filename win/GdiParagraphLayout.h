#pragma once

// The paragraphs of a large log laid out as the edit control lays out its
// lines, with GDI: in the memo's font, wrapped at spaces (a word wider than
// the row is broken where it overflows), with the edit control's tab stops.
// Only the paragraphs asked for are read, decrypted and laid out, kept in a
// small cache. Also what the view asks of the laid-out rows: their text, hit
// tests, caret places and drawing.
//
// Every row of a font is equally high; x positions are whole pixels from the
// row's left edge, measured once per paragraph and used both to draw (as the
// glyphs' advances) and to place the caret, so the two always agree.

#include "logcore/LogDocument.h"
#include "logcore/RowModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// A paragraph of the log and its layout.
class TGdiLaidParagraph {
public:
    // Lays Paragraph out with the font selected into Dc, rows Width pixels
    // wide, tab stops every TabWidth pixels.
    TGdiLaidParagraph(TParagraph Paragraph, HDC Dc, int Width, int TabWidth);
    // Wipes the text.
    ~TGdiLaidParagraph();
    TGdiLaidParagraph(const TGdiLaidParagraph&) = delete;
    TGdiLaidParagraph& operator=(const TGdiLaidParagraph&) = delete;

    std::uint64_t Start() const noexcept { return fParagraph.Start; }
    std::uint64_t Next() const noexcept { return fParagraph.Next; }
    bool Last() const noexcept { return fParagraph.Last; }
    bool EndsWithBreak() const noexcept { return fParagraph.EndsWithBreak(); }
    // The length of the shown text, in UTF-16 units: its end column.
    std::ptrdiff_t Length() const noexcept {
        return static_cast<std::ptrdiff_t>(fParagraph.Text.size());
    }
    const std::u16string& Text() const noexcept { return fParagraph.Text; }
    // The rows it is laid out in, at least one.
    int Rows() const noexcept { return static_cast<int>(fRowStarts.size()); }

    // The shown text of row Row (with the space a wrapped row breaks at).
    std::u16string RowText(int Row) const;
    // The row that holds the column Column (the last row when none does); a
    // column where a wrapped row ends belongs to the row after it.
    int RowOfColumn(std::ptrdiff_t Column) const;
    // The first column of row Row, and the column its End key goes to: the
    // row's end, before the space a wrapped row breaks at.
    std::ptrdiff_t RowStart(int Row) const;
    std::ptrdiff_t RowEnd(int Row) const;
    // The x of the caret before Column in row Row (clamped into the row), and
    // the column of row Row nearest to X.
    int CaretX(int Row, std::ptrdiff_t Column) const;
    std::ptrdiff_t ColumnAt(int Row, int X) const;
    // The word around Column: the run of characters other than spaces and
    // tabs that holds it (or ends at it); empty between two blanks.
    std::pair<std::ptrdiff_t, std::ptrdiff_t> WordAt(std::ptrdiff_t Column) const;

    // Draws row Row with its top left corner at (Left, Top), the columns
    // [SelectedFrom, SelectedTo) on the selection's background. The caller
    // has selected the font and set a transparent background mode.
    void DrawRow(HDC Dc, int Row, int Left, int Top, int Height, std::ptrdiff_t SelectedFrom,
                 std::ptrdiff_t SelectedTo, const TRowColours& Colours) const;

private:
    // The row's end column, the break space included.
    std::ptrdiff_t RowLimit(int Row) const;
    // The x where column Column of row Row starts.
    int XBefore(int Row, std::ptrdiff_t Column) const;

    TParagraph fParagraph;
    // The first column of each row.
    std::vector<std::ptrdiff_t> fRowStarts;
    // Whether each row was wrapped at a space or tab (which ends it).
    std::vector<bool> fWrappedAtBlank;
    // Per unit of the text, the x its right edge has in its row.
    std::vector<int> fRight;
};

// A row of the screen: its paragraph, the row in it and its top.
struct TGdiScreenRow {
    std::shared_ptr<const TGdiLaidParagraph> Laid;
    int Row = 0;
    int Top = 0;
};

class TGdiParagraphLayout final : public TRowSource {
public:
    // Laid-out paragraphs kept before the cache starts over: several screens
    // of short lines, and little memory for long ones.
    static constexpr std::size_t kCacheSize = 512;

    TGdiParagraphLayout();
    ~TGdiParagraphLayout() override;
    TGdiParagraphLayout(const TGdiParagraphLayout&) = delete;
    TGdiParagraphLayout& operator=(const TGdiParagraphLayout&) = delete;

    // Lays out the paragraphs of Document from now on.
    void Open(std::shared_ptr<const TLogDocument> Document);
    // Forgets the log and every layout.
    void Close() noexcept;
    // Lays out in Font (the system font when null; the caller keeps it
    // alive), rows Width pixels wide (at least 1); layouts made otherwise are
    // forgotten.
    void SetFormat(HFONT Font, int Width);
    HFONT Font() const noexcept { return fFont; }
    // The height of every row of the font.
    int LineHeight() const noexcept { return fLineHeight; }
    // The distance of the edit control's tab stops in the font.
    int TabWidth() const noexcept { return fTabWidth; }

    // The paragraph that starts at the boundary Paragraph, laid out. Reads
    // it when it is not in the cache: throws what TLogDocument throws.
    std::shared_ptr<const TGdiLaidParagraph> Laid(std::uint64_t Paragraph) const;

    TParagraphRows ParagraphRows(std::uint64_t Start) const override;
    std::uint64_t ParagraphStartAt(std::uint64_t Offset) const override;
    double RowHeight(TRowPos Row) const override;

    // The row that holds Pos.
    TRowPos RowOf(TTextPos Pos) const;
    // The end of the paragraph that starts at Paragraph.
    TTextPos EndOf(std::uint64_t Paragraph) const;
    // Pos moved by Columns columns (by one at most across a paragraph's end),
    // stopping at the start and the end of the log; a surrogate pair is one
    // column.
    TTextPos MoveColumns(TTextPos Pos, int Columns) const;
    // The rows from Top down, the first at y == First, up to the first row
    // that reaches Bottom or the log's last row.
    std::vector<TGdiScreenRow> ScreenRows(TRowPos Top, int First, int Bottom) const;
    // The place under (X, Y) in Rows: in the last row that starts at or
    // above Y (the first when none does), X from the text's left edge.
    static TTextPos HitTest(const std::vector<TGdiScreenRow>& Rows, int X, int Y);
    // Draws Rows with the text's left edge at Left, [SelectedFirst,
    // SelectedLast) as selected, into Dc with the layout's font.
    void DrawRows(HDC Dc, const std::vector<TGdiScreenRow>& Rows, int Left, TTextPos SelectedFirst,
                  TTextPos SelectedLast, const TRowColours& Colours) const;

private:
    std::shared_ptr<const TLogDocument> fDocument;
    // A memory DC with the font selected, to measure text with.
    HDC fDc = nullptr;
    HGDIOBJ fDefaultFont = nullptr;
    HFONT fFont = nullptr;
    int fWidth = 1;
    int fLineHeight = 1;
    int fTabWidth = 1;
    mutable std::unordered_map<std::uint64_t, std::shared_ptr<const TGdiLaidParagraph>> fLaid;
};

} // namespace vortelle
