#pragma once

// A paragraph of a large log with its layout, and the rules of places in it
// that do not depend on the toolkit that laid it out: a row's text and end,
// caret places that never split a surrogate pair, and words.

#include "logcore/LogDocument.h"
#include "view/ParagraphShaper.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vortelle {

class TLaidParagraph {
public:
    // Lays Paragraph out with Shaper, rows Width wide. Throws what the shaper
    // throws (std::bad_alloc).
    TLaidParagraph(TParagraph Paragraph, const TParagraphShaper& Shaper, double Width);
    // Wipes the text, after the layout that refers to it is gone.
    ~TLaidParagraph();
    TLaidParagraph(const TLaidParagraph&) = delete;
    TLaidParagraph& operator=(const TLaidParagraph&) = delete;

    std::uint64_t Start() const noexcept { return fParagraph.Start; }
    std::uint64_t Next() const noexcept { return fParagraph.Next; }
    bool Last() const noexcept { return fParagraph.Last; }
    bool EndsWithBreak() const noexcept { return fParagraph.EndsWithBreak(); }
    const std::u16string& Text() const noexcept { return fParagraph.Text; }
    // The length of the shown text, in UTF-16 units: its end column.
    std::ptrdiff_t Length() const noexcept {
        return static_cast<std::ptrdiff_t>(fParagraph.Text.size());
    }
    // The toolkit's layout, for the toolkit to draw.
    const TShapedParagraph& Shaped() const noexcept { return *fShaped; }

    int Rows() const noexcept { return fRows; }
    // The shown text of row Row, the space a wrapped row breaks at included.
    std::u16string RowText(int Row) const;
    // The row that holds Column: the last row that starts at or before it (a
    // column where a wrapped row ends belongs to the row after it).
    int RowOfColumn(std::ptrdiff_t Column) const;
    // The first column of row Row, and the column its End key goes to: the
    // row's end, before the blank a wrapped row breaks at.
    std::ptrdiff_t RowStart(int Row) const;
    std::ptrdiff_t RowEnd(int Row) const;
    double CaretX(int Row, std::ptrdiff_t Column) const;
    // The caret place of row Row nearest to X, never inside a surrogate pair.
    std::ptrdiff_t ColumnAt(int Row, double X) const;
    double RowY(int Row) const;
    double RowHeight(int Row) const;

    // The word at Column, as a double-click selects it: the run of word
    // characters (letters, digits, "_"), of blanks, or of other marks that
    // holds Column (at the end of the text or of such a run, the run before
    // it when Column is not in a run of word characters). Empty only for an
    // empty text.
    std::pair<std::ptrdiff_t, std::ptrdiff_t> WordAt(std::ptrdiff_t Column) const;
    // Where Ctrl+Right goes from Column: the start of the next word (after
    // the blanks that follow this one), or the end of the text. Ctrl+Left:
    // the start of this word, or of the one before when Column is there
    // already; 0 at the start.
    std::ptrdiff_t NextWordStart(std::ptrdiff_t Column) const;
    std::ptrdiff_t PreviousWordStart(std::ptrdiff_t Column) const;
    // Column, moved off the second half of a surrogate pair: forward when
    // Forward, else back.
    std::ptrdiff_t WholeCharacter(std::ptrdiff_t Column, bool Forward) const;

private:
    TParagraph fParagraph;
    std::unique_ptr<TShapedParagraph> fShaped;
    int fRows = 1;
};

} // namespace vortelle
