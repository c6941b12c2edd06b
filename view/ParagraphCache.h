#pragma once

// The paragraphs of a large log laid out as a view needs them: only those
// asked for are read, decrypted and laid out (by the front-end's shaper),
// and kept in a cache. Also the walks over laid-out rows that a view makes:
// the rows of a screen, the place under a point, caret moves by columns and
// by words.

#include "logcore/LogDocument.h"
#include "logcore/RowModel.h"
#include "view/LaidParagraph.h"
#include "view/ParagraphShaper.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vortelle {

// A row of the screen: its paragraph, the row in it and its top.
struct TScreenRow {
    std::shared_ptr<const TLaidParagraph> Laid;
    int Row = 0;
    double Top = 0;
};

class TParagraphCache final : public TRowSource {
public:
    // Laid-out paragraphs kept before the cache starts over.
    static constexpr std::size_t kCacheSize = 4096;

    // Shaper must outlive the cache.
    explicit TParagraphCache(const TParagraphShaper& Shaper, std::size_t CacheSize = kCacheSize);

    // Lays out the paragraphs of Document from now on.
    void Open(std::shared_ptr<const TLogDocument> Document);
    // Forgets the log and every layout.
    void Close() noexcept;
    // Rows are Width wide (at least 1) from now on; the layouts made before
    // (also in another font of the shaper) are forgotten.
    void SetWidth(double Width);
    double LineHeight() const { return fShaper.LineHeight(); }

    // The paragraph that starts at the boundary Paragraph, laid out. Reads
    // it when it is not in the cache: throws what TLogDocument throws.
    std::shared_ptr<const TLaidParagraph> Laid(std::uint64_t Paragraph) const;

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
    // Pos moved to the start of the next word (Forward) or of this or the
    // previous one; across a paragraph's end as a column move does.
    TTextPos MoveWords(TTextPos Pos, bool Forward) const;
    // The rows from Top down, the first at y == First, up to the first row
    // that reaches Bottom or the log's last row.
    std::vector<TScreenRow> ScreenRows(TRowPos Top, double First, double Bottom) const;
    // The place under (X, Y) in Rows: in the last row that starts at or
    // above Y (the first when none does), X from the text's left edge.
    static TTextPos HitTest(const std::vector<TScreenRow>& Rows, double X, double Y);

private:
    const TParagraphShaper& fShaper;
    std::size_t fCacheSize;
    std::shared_ptr<const TLogDocument> fDocument;
    double fWidth = 1;
    mutable std::unordered_map<std::uint64_t, std::shared_ptr<const TLaidParagraph>> fLaid;
};

} // namespace vortelle
