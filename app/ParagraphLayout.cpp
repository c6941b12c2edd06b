/*
 * Turns paragraphs of a log into wrapped rows and answers the view's questions about them. A
 * paragraph is read from the document on first request, moved into a QString, wiped from its
 * source string and broken into rows once, in the constructor; everything after that only queries
 * the finished layout. The cache is keyed by a paragraph's start offset and shares one document,
 * font and width, so a change to any of these empties it. A document must be open before rows are
 * asked for. ScreenRows collects the visible rows, and HitTest and DrawRows then work from that
 * list without reading the log again.
 */
#include "app/ParagraphLayout.h"

#include "crypto/SecureWipe.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>

namespace vortelle {

namespace {

// The memo's tab stops.
constexpr qreal kTabStop = 80;

} // namespace

// ---- A laid-out paragraph -----------------------------------------------------

TLaidParagraph::TShown::TShown(TParagraph Shown)
    : Paragraph(std::move(Shown)), Text(QString::fromStdU16String(Paragraph.Text)) {
    SecureWipeContainer(Paragraph.Text);
}

TLaidParagraph::TShown::~TShown() {
    SecureWipeContainer(Paragraph.Text);
    // The non-const data() below would detach a shared buffer, and the wipe would then hit a fresh
    // copy instead of the text itself.
    if (!Text.isEmpty() && !Text.isDetached()) {
        return; // still shown elsewhere
    }
    SecureWipe(Text.data(), static_cast<std::size_t>(Text.size()) * sizeof(QChar));
}

TLaidParagraph::TLaidParagraph(TParagraph Paragraph, const QFont& Font, qreal Width)
    : fShown(std::move(Paragraph)), fLayout(std::make_unique<QTextLayout>(fShown.Text, Font)) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStop);
    fLayout->setTextOption(option);
    fLayout->setCacheEnabled(true);
    qreal y = 0;
    fLayout->beginLayout();
    for (;;) {
        QTextLine line = fLayout->createLine();
        if (!line.isValid()) {
            break;
        }
        // The width comes first, because setting it is what fills the line with text and gives it
        // a height. Rows 15 high thus land at y 0, 15 and 30.
        line.setLineWidth(Width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    fLayout->endLayout();
    fRows = std::max(1, fLayout->lineCount());
}

QString TLaidParagraph::RowText(int Row) const {
    const QTextLine line = fLayout->lineAt(Row);
    return line.isValid() ? fShown.Text.mid(line.textStart(), line.textLength()) : QString();
}

// A column at a wrap belongs to the row after it: with rows [0, 10) and [10, 18), column 10 is in
// row 1, while 18, the end of the text, stays in row 1.
int TLaidParagraph::RowOfColumn(qsizetype Column) const {
    const QTextLine line = fLayout->lineForTextPosition(static_cast<int>(Column));
    return line.isValid() ? line.lineNumber() : fRows - 1;
}

qsizetype TLaidParagraph::RowStart(int Row) const {
    return fLayout->lineAt(Row).textStart();
}

qsizetype TLaidParagraph::RowEnd(int Row) const {
    const QTextLine line = fLayout->lineAt(Row);
    qsizetype end = line.textStart() + line.textLength();
    // The last row keeps its full end, since the caret may stand after the final character. A
    // wrapped row starting at 10 with 5 units gives 14; the second test keeps an empty row from
    // ending before its start.
    if (Row + 1 < fRows && end > line.textStart()) {
        --end; // before the space the row wraps at
    }
    return end;
}

qreal TLaidParagraph::CaretX(int Row, qsizetype Column) const {
    const QTextLine line = fLayout->lineAt(Row);
    return line.isValid() ? line.cursorToX(static_cast<int>(Column)) : 0;
}

qsizetype TLaidParagraph::ColumnAt(int Row, qreal X) const {
    const QTextLine line = fLayout->lineAt(Row);
    return line.isValid() ? line.xToCursor(X) : 0;
}

qreal TLaidParagraph::RowHeight(int Row, qreal Fallback) const {
    const QTextLine line = fLayout->lineAt(Row);
    return line.isValid() ? line.height() : Fallback;
}

qreal TLaidParagraph::RowY(int Row) const {
    const QTextLine line = fLayout->lineAt(Row);
    return line.isValid() ? line.y() : 0;
}

void TLaidParagraph::Draw(QPainter& Painter, const QPointF& Origin, qsizetype SelectedFrom,
                          qsizetype SelectedTo, const QTextCharFormat& Selected,
                          std::optional<qsizetype> Caret, const QRectF& Clip) const {
    QList<QTextLayout::FormatRange> ranges;
    if (SelectedTo > SelectedFrom) {
        ranges.push_back({static_cast<int>(SelectedFrom),
                          static_cast<int>(SelectedTo - SelectedFrom), Selected});
    }
    fLayout->draw(&Painter, Origin, ranges, Clip);
    if (Caret) {
        fLayout->drawCursor(&Painter, Origin, static_cast<int>(*Caret));
    }
}

// ---- The cache of laid-out paragraphs -----------------------------------------

void TParagraphLayout::Open(std::shared_ptr<const TLogDocument> Document) {
    // Offsets from the old log would find the wrong paragraphs in the new one.
    fLaid.clear();
    fDocument = std::move(Document);
}

void TParagraphLayout::Close() noexcept {
    fLaid.clear();
    fDocument.reset();
}

void TParagraphLayout::SetFormat(const QFont& Font, qreal Width) {
    Width = std::max<qreal>(1, Width);
    fLaid.clear();
    fFont = Font;
    fWidth = Width;
    fLineHeight = QFontMetricsF(Font).height();
}

std::shared_ptr<const TLaidParagraph> TParagraphLayout::Laid(std::uint64_t Paragraph) const {
    if (const auto found = fLaid.constFind(Paragraph); found != fLaid.constEnd()) {
        return found.value();
    }
    // The whole cache goes at once, with no eviction order to maintain. Rows already handed out
    // stay valid, because their shared pointers keep the paragraphs alive.
    if (fLaid.size() >= kCacheSize) {
        fLaid.clear();
    }
    auto laid =
        std::make_shared<const TLaidParagraph>(fDocument->ReadParagraph(Paragraph), fFont, fWidth);
    fLaid.insert(Paragraph, laid);
    return laid;
}

TParagraphRows TParagraphLayout::ParagraphRows(std::uint64_t Start) const {
    const auto laid = Laid(Start);
    return {laid->Start(), laid->Next(), laid->Last(), laid->Rows()};
}

std::uint64_t TParagraphLayout::ParagraphStartAt(std::uint64_t Offset) const {
    return fDocument->ParagraphStartAt(Offset);
}

double TParagraphLayout::RowHeight(TRowPos Row) const {
    return Laid(Row.Paragraph)->RowHeight(Row.Row, fLineHeight);
}

TRowPos TParagraphLayout::RowOf(TTextPos Pos) const {
    return {Pos.Paragraph, Laid(Pos.Paragraph)->RowOfColumn(Pos.Column)};
}

TTextPos TParagraphLayout::EndOf(std::uint64_t Paragraph) const {
    return {Paragraph, Laid(Paragraph)->Length()};
}

TTextPos TParagraphLayout::MoveColumns(TTextPos Pos, int Columns) const {
    const auto laid = Laid(Pos.Paragraph);
    const qsizetype column = Pos.Column + Columns;
    // Steps past either end of the paragraph stop at the neighbour's edge and drop the surplus:
    // column 2 moved by -5 gives the end of the previous paragraph. That one is found through the
    // byte just before this start, so a paragraph at 100 asks for offset 99.
    if (column < 0) {
        if (Pos.Paragraph == 0) {
            return {0, 0};
        }
        return EndOf(ParagraphStartAt(Pos.Paragraph - 1));
    }
    if (column > laid->Length()) {
        return laid->Last() ? TTextPos{Pos.Paragraph, laid->Length()} : TTextPos{laid->Next(), 0};
    }
    return {Pos.Paragraph, column};
}

std::vector<TScreenRow> TParagraphLayout::ScreenRows(TRowPos Top, qreal First, qreal Bottom) const {
    std::vector<TScreenRow> rows;
    qreal y = First;
    for (;;) {
        const auto laid = Laid(Top.Paragraph);
        // A row counts as visible when its top is above Bottom, so the last one may be cut off:
        // from 0 to 40 with rows 15 high, the tops are 0, 15 and 30.
        for (int r = Top.Row; r < laid->Rows() && y < Bottom; ++r) {
            rows.push_back({laid, r, y});
            y += laid->RowHeight(r, fLineHeight);
        }
        if (y >= Bottom || laid->Last()) {
            break;
        }
        Top = {laid->Next(), 0};
    }
    return rows;
}

TTextPos TParagraphLayout::HitTest(const std::vector<TScreenRow>& Rows, qreal X, qreal Y) {
    if (Rows.empty()) {
        return {};
    }
    const TScreenRow* hit = &Rows.front();
    // Tops ascend, so the last match wins, and a Y below all rows picks the final one.
    for (const TScreenRow& row : Rows) {
        if (row.Top <= Y) {
            hit = &row;
        }
    }
    return {hit->Laid->Start(), hit->Laid->ColumnAt(hit->Row, X)};
}

void TParagraphLayout::DrawRows(QPainter& Painter, const std::vector<TScreenRow>& Rows, qreal Left,
                                TTextPos SelectedFirst, TTextPos SelectedLast,
                                const QTextCharFormat& Selected, std::optional<TTextPos> Caret,
                                const QRectF& Clip) {
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        // Each paragraph is drawn once, from its first row on screen.
        if (i > 0 && Rows[i].Laid == Rows[i - 1].Laid) {
            continue;
        }
        const TLaidParagraph& laid = *Rows[i].Laid;
        const std::uint64_t start = laid.Start();
        qsizetype from = 0;
        qsizetype to = 0;
        // The selection ends must be in order. With a selection from {100, 4} to {300, 2}, the
        // paragraph at 100 is marked from column 4 to its end, one at 200 entirely, and the one at
        // 300 over columns 0 and 1.
        if (SelectedFirst != SelectedLast && SelectedFirst.Paragraph <= start &&
            start <= SelectedLast.Paragraph) {
            from = start == SelectedFirst.Paragraph ? SelectedFirst.Column : 0;
            to = start == SelectedLast.Paragraph ? SelectedLast.Column : laid.Length();
        }
        std::optional<qsizetype> caret;
        if (Caret && Caret->Paragraph == start) {
            caret = Caret->Column;
        }
        // The origin is the paragraph's top, not the row's: if its third row, at y 30, is the
        // first on screen at 0, the origin is -30 and the earlier rows fall above the view.
        laid.Draw(Painter, QPointF(Left, Rows[i].Top - laid.RowY(Rows[i].Row)), from, to, Selected,
                  caret, Clip);
    }
}

} // namespace vortelle
