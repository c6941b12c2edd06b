/*
 * Turns positions in a log into laid-out rows and back, reading a paragraph only when a lookup
 * misses the cache. Row heights, caret moves and screen walks all go through Laid(), which fills
 * the cache even from const methods. A miss reads through the document, so Open() has to come
 * before any lookup.
 */
#include "view/ParagraphCache.h"

#include <algorithm>

namespace vortelle {

TParagraphCache::TParagraphCache(const TParagraphShaper& Shaper, std::size_t CacheSize)
    : fShaper(Shaper), fCacheSize(std::max<std::size_t>(1, CacheSize)) {}

void TParagraphCache::Open(std::shared_ptr<const TLogDocument> Document) {
    // Layouts are keyed by paragraph start alone, so those of the previous document would be found
    // under the same offsets if they stayed.
    fLaid.clear();
    fDocument = std::move(Document);
}

void TParagraphCache::Close() noexcept {
    fLaid.clear();
    fDocument.reset();
}

void TParagraphCache::SetWidth(double Width) {
    fLaid.clear();
    fWidth = std::max(1.0, Width);
}

std::shared_ptr<const TLaidParagraph> TParagraphCache::Laid(std::uint64_t Paragraph) const {
    if (const auto found = fLaid.find(Paragraph); found != fLaid.end()) {
        return found->second;
    }
    if (fLaid.size() >= fCacheSize) {
        // Dropping the map's references leaves rows already handed out valid, as each shares
        // ownership of its layout.
        fLaid.clear();
    }
    auto laid = std::make_shared<const TLaidParagraph>(fDocument->ReadParagraph(Paragraph), fShaper,
                                                       fWidth);
    fLaid.emplace(Paragraph, laid);
    return laid;
}

TParagraphRows TParagraphCache::ParagraphRows(std::uint64_t Start) const {
    const auto laid = Laid(Start);
    return {laid->Start(), laid->Next(), laid->Last(), laid->Rows()};
}

std::uint64_t TParagraphCache::ParagraphStartAt(std::uint64_t Offset) const {
    return fDocument->ParagraphStartAt(Offset);
}

double TParagraphCache::RowHeight(TRowPos Row) const {
    return Laid(Row.Paragraph)->RowHeight(Row.Row);
}

TRowPos TParagraphCache::RowOf(TTextPos Pos) const {
    return {Pos.Paragraph, Laid(Pos.Paragraph)->RowOfColumn(Pos.Column)};
}

TTextPos TParagraphCache::EndOf(std::uint64_t Paragraph) const {
    return {Paragraph, Laid(Paragraph)->Length()};
}

TTextPos TParagraphCache::MoveColumns(TTextPos Pos, int Columns) const {
    const auto laid = Laid(Pos.Paragraph);
    const std::ptrdiff_t column = Pos.Column + Columns;
    if (column < 0) {
        if (Pos.Paragraph == 0) {
            return {0, 0};
        }
        // The offset just before this paragraph lies in the previous one. Surplus columns are
        // dropped: column 2 moved by -5 lands at that paragraph's end, not three columns before
        // it.
        return EndOf(ParagraphStartAt(Pos.Paragraph - 1));
    }
    if (column > laid->Length()) {
        // A column equal to the length is still this paragraph's end; only going beyond it enters
        // the next paragraph, at column 0.
        return laid->Last() ? TTextPos{Pos.Paragraph, laid->Length()} : TTextPos{laid->Next(), 0};
    }
    return {Pos.Paragraph, laid->WholeCharacter(column, Columns > 0)};
}

TTextPos TParagraphCache::MoveWords(TTextPos Pos, bool Forward) const {
    const auto laid = Laid(Pos.Paragraph);
    if (Forward) {
        if (Pos.Column >= laid->Length()) {
            return MoveColumns(Pos, 1);
        }
        return {Pos.Paragraph, laid->NextWordStart(Pos.Column)};
    }
    if (Pos.Column <= 0) {
        return MoveColumns(Pos, -1);
    }
    return {Pos.Paragraph, laid->PreviousWordStart(Pos.Column)};
}

std::vector<TScreenRow> TParagraphCache::ScreenRows(TRowPos Top, double First,
                                                    double Bottom) const {
    std::vector<TScreenRow> rows;
    double y = First;
    for (;;) {
        const auto laid = Laid(Top.Paragraph);
        for (int r = Top.Row; r < laid->Rows() && y < Bottom; ++r) {
            rows.push_back({laid, r, y});
            y += laid->RowHeight(r);
        }
        // Testing y first spares laying out a paragraph below the screen. With First 0, Bottom 50
        // and rows 20 high, tops 0, 20 and 40 are kept, the last row cut off.
        if (y >= Bottom || laid->Last()) {
            break;
        }
        Top = {laid->Next(), 0};
    }
    return rows;
}

TTextPos TParagraphCache::HitTest(const std::vector<TScreenRow>& Rows, double X, double Y) {
    if (Rows.empty()) {
        return {};
    }
    const TScreenRow* hit = &Rows.front();
    for (const TScreenRow& row : Rows) {
        // Tops ascend, so later matches replace earlier ones, and a Y below all rows gives the
        // last row.
        if (row.Top <= Y) {
            hit = &row;
        }
    }
    return {hit->Laid->Start(), hit->Laid->ColumnAt(hit->Row, X)};
}

} // namespace vortelle
