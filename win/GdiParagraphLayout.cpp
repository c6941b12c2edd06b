/*
 * Breaks the paragraphs of a log into pixel-measured rows and answers where a column lies, which
 * column a point hits and how a row is drawn. Measuring gives one advance per UTF-16 unit; the
 * paragraph's constructor adds them up into right edges and row starts, and the position queries
 * and the drawing rely on those two tables. The cache makes paragraphs on demand with one memory
 * DC, font, width and tab width, so a change of format or document has to empty it. Screen rows
 * share ownership of their paragraph and stay usable after the cache is cleared.
 */
#include "win/GdiParagraphLayout.h"

#include "crypto/SecureWipe.h"

#include <algorithm>

namespace vortelle {

namespace {

// Units measured by one GDI call.
constexpr std::size_t kMeasureUnits = 4096;
// The edit control's tab stops: 32 dialog units of a quarter of the font's
// average character width each.
constexpr int kTabStopChars = 8;

bool IsBlank(char16_t Unit) noexcept {
    return Unit == u' ' || Unit == u'\t';
}

bool IsLowSurrogate(char16_t Unit) noexcept {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

LPCWSTR Wide(const char16_t* Text) noexcept {
    return reinterpret_cast<LPCWSTR>(Text);
}

// The advance of every unit of Text, 0 for tabs (their width depends on where
// they stand).
std::vector<int> Advances(HDC Dc, const std::u16string& Text) {
    // When GDI cannot measure a run, its units keep this advance of 0 and the layout goes on.
    std::vector<int> advances(Text.size(), 0);
    std::vector<int> extents;
    std::size_t at = 0;
    while (at < Text.size()) {
        if (Text[at] == u'\t') {
            ++at;
            continue;
        }
        std::size_t end = std::min(Text.find(u'\t', at), Text.size());
        end = std::min(end, at + kMeasureUnits);
        // A surrogate pair is measured whole.
        if (end < Text.size() && IsLowSurrogate(Text[end]) && end > at + 1) {
            // The run keeps at least one unit: an empty one would leave the position where it is
            // and the loop would not end.
            --end;
        }
        const int count = static_cast<int>(end - at);
        extents.assign(static_cast<std::size_t>(count), 0);
        SIZE size{};
        // As no fit count is asked for, the maximum extent of 0 is ignored and the whole run is
        // measured. extents then holds running widths from the run's start, not single advances.
        if (GetTextExtentExPointW(Dc, Wide(Text.data() + at), count, 0, nullptr, extents.data(),
                                  &size)) {
            int previous = 0;
            for (int i = 0; i < count; ++i) {
                // Positions must not run backwards within a row, so a running width that drops
                // counts as no advance: widths of 10, 8 and 15 give advances of 10, 0 and 5.
                advances[at + static_cast<std::size_t>(i)] = std::max(0, extents[i] - previous);
                previous = std::max(previous, extents[i]);
            }
        }
        at = end;
    }
    return advances;
}

} // namespace

// ---- A laid-out paragraph -----------------------------------------------------

TGdiLaidParagraph::TGdiLaidParagraph(TParagraph Paragraph, HDC Dc, int Width, int TabWidth)
    : fParagraph(std::move(Paragraph)) {
    const std::u16string& text = fParagraph.Text;
    const std::vector<int> advances = Advances(Dc, text);
    Width = std::max(1, Width);
    // x % TabWidth below needs a divisor of at least 1.
    TabWidth = std::max(1, TabWidth);
    fRight.assign(text.size(), 0);
    fRowStarts.push_back(0);
    std::size_t rowStart = 0;
    std::size_t lastBlank = 0;
    bool blankInRow = false;
    int x = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        // A tab reaches to the next stop: with stops every 56 pixels and x at 60 it is 52 wide and
        // ends at 112. At x 56 it is a full 56 wide.
        const int step = unit == u'\t' ? TabWidth - x % TabWidth : advances[i];
        // Blanks hang past the edge, as in the edit control; a surrogate pair
        // wider than the row stays whole.
        const bool mayBreak = i > rowStart && !(IsLowSurrogate(unit) && i == rowStart + 1);
        // mayBreak is false for a row's first unit, so each row takes at least one unit and the
        // loop ends even when a single character is wider than Width.
        if (!IsBlank(unit) && mayBreak && x + step > Width) {
            // The row breaks after its last blank, or before the overflowing character when it has
            // none. At width 50 with units 10 wide, "abc defgh" overflows at the e, and the next
            // row starts at column 4 with the d.
            std::size_t next = i;
            if (blankInRow) {
                next = lastBlank + 1;
            } else if (IsLowSurrogate(unit)) {
                next = i - 1;
            }
            fWrappedAtBlank.push_back(blankInRow);
            fRowStarts.push_back(static_cast<std::ptrdiff_t>(next));
            rowStart = next;
            // Units after the break are walked again, which overwrites their right edges: these
            // now count from the new row's left edge.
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
    fWrappedAtBlank.push_back(false);
}

TGdiLaidParagraph::~TGdiLaidParagraph() {
    SecureWipeContainer(fParagraph.Text);
}

std::ptrdiff_t TGdiLaidParagraph::RowStart(int Row) const {
    return fRowStarts[static_cast<std::size_t>(std::clamp(Row, 0, Rows() - 1))];
}

std::ptrdiff_t TGdiLaidParagraph::RowLimit(int Row) const {
    return Row + 1 < Rows() ? fRowStarts[static_cast<std::size_t>(Row) + 1] : Length();
}

// With rows starting at columns 0 and 4, row 0 has the limit 4 and the end 3, while the last row's
// end is the length of the text.
std::ptrdiff_t TGdiLaidParagraph::RowEnd(int Row) const {
    Row = std::clamp(Row, 0, Rows() - 1);
    const std::ptrdiff_t limit = RowLimit(Row);
    // A wrapped row ends before the space it breaks at, or before its last
    // character when a word was broken: the column at its limit is the next
    // row's start.
    return Row + 1 < Rows() && limit > RowStart(Row) ? limit - 1 : limit;
}

std::u16string TGdiLaidParagraph::RowText(int Row) const {
    if (Row < 0 || Row >= Rows()) {
        return {};
    }
    const std::ptrdiff_t start = RowStart(Row);
    return fParagraph.Text.substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(RowLimit(Row) - start));
}

// Finds the first row that starts after Column and steps back one. With row starts 0 and 4, column
// 3 gives row 0 and column 4 gives row 1.
int TGdiLaidParagraph::RowOfColumn(std::ptrdiff_t Column) const {
    const auto after = std::upper_bound(fRowStarts.begin(), fRowStarts.end(), Column);
    return std::clamp(static_cast<int>(after - fRowStarts.begin()) - 1, 0, Rows() - 1);
}

int TGdiLaidParagraph::XBefore(int Row, std::ptrdiff_t Column) const {
    const std::ptrdiff_t start = RowStart(Row);
    // Right edges count from their own row's left edge, so a column beyond this row would bring in
    // an x of another row.
    Column = std::min(Column, RowLimit(Row));
    return Column <= start ? 0 : fRight[static_cast<std::size_t>(Column - 1)];
}

int TGdiLaidParagraph::CaretX(int Row, std::ptrdiff_t Column) const {
    return XBefore(Row, Column);
}

// Walks the row character by character. Both sides are doubled so that the middle needs no
// rounding: for a character from 10 to 20, X 14 gives 28 < 30 and the column before it, X 15 the
// column after it. The walk stops at RowEnd, which keeps a point right of a wrapped row on that
// row.
std::ptrdiff_t TGdiLaidParagraph::ColumnAt(int Row, int X) const {
    Row = std::clamp(Row, 0, Rows() - 1);
    const std::ptrdiff_t end = RowEnd(Row);
    std::ptrdiff_t column = RowStart(Row);
    while (column < end) {
        std::ptrdiff_t next = column + 1;
        if (next < end && IsLowSurrogate(fParagraph.Text[static_cast<std::size_t>(next)])) {
            ++next;
        }
        // Left of the middle of the character: before it.
        if (2 * X < XBefore(Row, column) + XBefore(Row, next)) {
            return column;
        }
        column = next;
    }
    return end;
}

// In "foo bar", column 3 still belongs to foo and gives 0 to 3, as the character before it is in a
// word; column 4 gives 4 to 7.
std::pair<std::ptrdiff_t, std::ptrdiff_t> TGdiLaidParagraph::WordAt(std::ptrdiff_t Column) const {
    const std::u16string& text = fParagraph.Text;
    const auto inWord = [&](std::ptrdiff_t At) {
        return At >= 0 && At < Length() && !IsBlank(text[static_cast<std::size_t>(At)]);
    };
    Column = std::clamp<std::ptrdiff_t>(Column, 0, Length());
    if (!inWord(Column) && !inWord(Column - 1)) {
        return {Column, Column};
    }
    std::ptrdiff_t first = inWord(Column) ? Column : Column - 1;
    std::ptrdiff_t last = first;
    while (inWord(first - 1)) {
        --first;
    }
    while (inWord(last + 1)) {
        ++last;
    }
    return {first, last + 1};
}

void TGdiLaidParagraph::DrawRow(HDC Dc, int Row, int Left, int Top, int Height,
                                std::ptrdiff_t SelectedFrom, std::ptrdiff_t SelectedTo,
                                const TRowColours& Colours) const {
    const std::ptrdiff_t start = RowStart(Row);
    const std::ptrdiff_t limit = RowLimit(Row);
    // A selection that lies wholly outside this row collapses to from == to, and nothing is
    // filled.
    const std::ptrdiff_t from = std::clamp(SelectedFrom, start, limit);
    const std::ptrdiff_t to = std::clamp(SelectedTo, start, limit);
    if (to > from) {
        const RECT back{Left + XBefore(Row, from), Top, Left + XBefore(Row, to), Top + Height};
        SetBkColor(Dc, Colours.SelectedBack);
        // Empty text with ETO_OPAQUE fills just the rectangle. It also covers selected tabs, which
        // the loop below skips.
        ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &back, L"", 0, nullptr);
    }
    // Runs without a tab, each all selected or all not, drawn with the
    // advances the layout measured.
    std::vector<INT> advances;
    const std::u16string& text = fParagraph.Text;
    std::ptrdiff_t at = start;
    while (at < limit) {
        if (text[static_cast<std::size_t>(at)] == u'\t') {
            ++at;
            continue;
        }
        std::ptrdiff_t end = at;
        const bool selected = at >= from && at < to;
        // A run also ends where the selection starts or stops: a row of ten columns with 3 to 6
        // selected is drawn as 0 to 3, 3 to 6 and 6 to 10. The end == at test lets a run begin on
        // such a border.
        while (end < limit && text[static_cast<std::size_t>(end)] != u'\t' &&
               (end == at || (end != from && end != to))) {
            ++end;
        }
        advances.clear();
        for (std::ptrdiff_t i = at; i < end; ++i) {
            advances.push_back(fRight[static_cast<std::size_t>(i)] - XBefore(Row, i));
        }
        SetTextColor(Dc, selected ? Colours.SelectedText : Colours.Text);
        ExtTextOutW(Dc, Left + XBefore(Row, at), Top, 0, nullptr, Wide(text.data() + at),
                    static_cast<UINT>(end - at), advances.data());
        at = end;
    }
}

// ---- The cache of laid-out paragraphs -----------------------------------------

TGdiParagraphLayout::TGdiParagraphLayout()
    : fDc(CreateCompatibleDC(nullptr)), fDefaultFont(GetCurrentObject(fDc, OBJ_FONT)) {
    // Gives line height and tab width the default font's values before a caller sets a font.
    SetFormat(nullptr, 1);
}

TGdiParagraphLayout::~TGdiParagraphLayout() {
    fLaid.clear();
    if (fDc != nullptr) {
        // The DC's first font goes back in, so the caller's font is no longer selected when the DC
        // is deleted.
        SelectObject(fDc, fDefaultFont);
        DeleteDC(fDc);
    }
}

void TGdiParagraphLayout::Open(std::shared_ptr<const TLogDocument> Document) {
    fLaid.clear();
    fDocument = std::move(Document);
}

void TGdiParagraphLayout::Close() noexcept {
    fLaid.clear();
    fDocument.reset();
}

void TGdiParagraphLayout::SetFormat(HFONT Font, int Width) {
    fLaid.clear();
    fFont = Font;
    fWidth = std::max(1, Width);
    SelectObject(fDc, Font != nullptr ? static_cast<HGDIOBJ>(Font) : fDefaultFont);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(fDc, &metrics)) {
        // At least 1: ScreenRows moves down by this height and would not end with 0. If the
        // metrics cannot be read, the earlier values stay.
        fLineHeight = std::max<int>(1, metrics.tmHeight);
        // An average character width of 7 gives stops every 56 pixels.
        fTabWidth = std::max<int>(1, kTabStopChars * metrics.tmAveCharWidth);
    }
}

std::shared_ptr<const TGdiLaidParagraph> TGdiParagraphLayout::Laid(std::uint64_t Paragraph) const {
    if (const auto found = fLaid.find(Paragraph); found != fLaid.end()) {
        return found->second;
    }
    // The whole cache goes at once. Paragraphs that a caller still holds live on through their
    // shared_ptr.
    if (fLaid.size() >= kCacheSize) {
        fLaid.clear();
    }
    // Needs an open document. When the read throws, no entry is stored and the next call reads
    // again.
    auto laid = std::make_shared<const TGdiLaidParagraph>(fDocument->ReadParagraph(Paragraph), fDc,
                                                          fWidth, fTabWidth);
    fLaid.emplace(Paragraph, laid);
    return laid;
}

TParagraphRows TGdiParagraphLayout::ParagraphRows(std::uint64_t Start) const {
    const auto laid = Laid(Start);
    return {laid->Start(), laid->Next(), laid->Last(), laid->Rows()};
}

std::uint64_t TGdiParagraphLayout::ParagraphStartAt(std::uint64_t Offset) const {
    return fDocument->ParagraphStartAt(Offset);
}

double TGdiParagraphLayout::RowHeight(TRowPos /*Row*/) const {
    return fLineHeight;
}

TRowPos TGdiParagraphLayout::RowOf(TTextPos Pos) const {
    return {Pos.Paragraph, Laid(Pos.Paragraph)->RowOfColumn(Pos.Column)};
}

TTextPos TGdiParagraphLayout::EndOf(std::uint64_t Paragraph) const {
    return {Paragraph, Laid(Paragraph)->Length()};
}

TTextPos TGdiParagraphLayout::MoveColumns(TTextPos Pos, int Columns) const {
    const auto laid = Laid(Pos.Paragraph);
    std::ptrdiff_t column = Pos.Column + Columns;
    if (column < 0) {
        if (Pos.Paragraph == 0) {
            return {0, 0};
        }
        // Paragraphs are named by their start offset, so one less lies in the paragraph before.
        return EndOf(ParagraphStartAt(Pos.Paragraph - 1));
    }
    if (column > laid->Length()) {
        return laid->Last() ? TTextPos{Pos.Paragraph, laid->Length()} : TTextPos{laid->Next(), 0};
    }
    // Never between the halves of a surrogate pair.
    if (column < laid->Length() && IsLowSurrogate(laid->Text()[static_cast<std::size_t>(column)])) {
        // With a pair at columns 3 and 4, a step right from 3 lands on 4 and goes on to 5; a step
        // left from 5 lands on 4 and goes on to 3.
        column += Columns < 0 ? -1 : 1;
    }
    return {Pos.Paragraph, column};
}

std::vector<TGdiScreenRow> TGdiParagraphLayout::ScreenRows(TRowPos Top, int First,
                                                           int Bottom) const {
    std::vector<TGdiScreenRow> rows;
    int y = First;
    for (;;) {
        const auto laid = Laid(Top.Paragraph);
        for (int r = Top.Row; r < laid->Rows() && y < Bottom; ++r) {
            rows.push_back({laid, r, y});
            y += fLineHeight;
        }
        if (y >= Bottom || laid->Last()) {
            break;
        }
        // Only the top paragraph can begin in the middle; those below it start at their row 0.
        Top = {laid->Next(), 0};
    }
    return rows;
}

// Relies on Rows running from top to bottom. With tops at 1, 17 and 33, Y 20 hits the second row,
// and a point below the last row hits the last.
TTextPos TGdiParagraphLayout::HitTest(const std::vector<TGdiScreenRow>& Rows, int X, int Y) {
    if (Rows.empty()) {
        return {};
    }
    const TGdiScreenRow* hit = &Rows.front();
    for (const TGdiScreenRow& row : Rows) {
        if (row.Top <= Y) {
            hit = &row;
        }
    }
    return {hit->Laid->Start(), hit->Laid->ColumnAt(hit->Row, X)};
}

void TGdiParagraphLayout::DrawRows(HDC Dc, const std::vector<TGdiScreenRow>& Rows, int Left,
                                   TTextPos SelectedFirst, TTextPos SelectedLast,
                                   const TRowColours& Colours) const {
    // The font has to be the one the rows were measured in, or the stored advances would not fit
    // the glyphs.
    const HGDIOBJ previous =
        SelectObject(Dc, fFont != nullptr ? static_cast<HGDIOBJ>(fFont) : fDefaultFont);
    SetBkMode(Dc, TRANSPARENT);
    for (const TGdiScreenRow& row : Rows) {
        const TGdiLaidParagraph& laid = *row.Laid;
        const std::uint64_t start = laid.Start();
        std::ptrdiff_t from = 0;
        std::ptrdiff_t to = 0;
        if (SelectedFirst != SelectedLast && SelectedFirst.Paragraph <= start &&
            start <= SelectedLast.Paragraph) {
            // A paragraph between the two ends is selected from 0 to its length; the first one
            // starts at the selection's column and the last one stops at it. DrawRow then cuts
            // this range to its own row.
            from = start == SelectedFirst.Paragraph ? SelectedFirst.Column : 0;
            to = start == SelectedLast.Paragraph ? SelectedLast.Column : laid.Length();
        }
        laid.DrawRow(Dc, row.Row, Left, row.Top, fLineHeight, from, to, Colours);
    }
    SelectObject(Dc, previous);
}

} // namespace vortelle
