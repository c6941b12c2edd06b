/*
 * A paragraph is broken into lines once, when it is made, and the row queries and drawing then
 * read those stored lines. The shaper keeps the font and its line height and hands both to each
 * paragraph it shapes, so SetFont reaches only paragraphs shaped afterwards. Columns are UTF-16
 * units counted from the start of the paragraph, not of the row.
 */
#include "app/QtParagraphShaper.h"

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

// The layout reads Shown's own characters, so they must stay in place and unchanged while this
// object lives.
TQtShapedParagraph::TQtShapedParagraph(std::u16string_view Shown, const QFont& Font, qreal Width,
                                       qreal LineHeight)
    : fLayout(QString::fromRawData(reinterpret_cast<const QChar*>(Shown.data()),
                                   static_cast<qsizetype>(Shown.size())),
              Font),
      fLineHeight(LineHeight) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStop);
    fLayout.setTextOption(option);
    // Without this Qt drops the shaping results at endLayout and works them out again for later
    // drawing and caret queries.
    fLayout.setCacheEnabled(true);
    qreal y = 0;
    fLayout.beginLayout();
    for (;;) {
        QTextLine line = fLayout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(Width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    fLayout.endLayout();
    fRows = std::max(1, fLayout.lineCount());
}

std::ptrdiff_t TQtShapedParagraph::RowStart(int Row) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.textStart() : 0;
}

// Includes the space a wrapped row breaks at: "ab cd" wrapped there gives row 0 the limit 3, which
// is row 1's start.
std::ptrdiff_t TQtShapedParagraph::RowLimit(int Row) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.textStart() + line.textLength() : 0;
}

double TQtShapedParagraph::CaretX(int Row, std::ptrdiff_t Column) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.cursorToX(static_cast<int>(Column)) : 0;
}

std::ptrdiff_t TQtShapedParagraph::ColumnAt(int Row, double X) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.xToCursor(X) : 0;
}

double TQtShapedParagraph::RowY(int Row) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.y() : 0;
}

// A row past the last line gets the font's height rather than 0.
double TQtShapedParagraph::RowHeight(int Row) const {
    const QTextLine line = fLayout.lineAt(Row);
    return line.isValid() ? line.height() : fLineHeight;
}

void TQtShapedParagraph::Draw(QPainter& Painter, const QPointF& Origin,
                              const QList<QTextLayout::FormatRange>& Ranges,
                              std::optional<std::ptrdiff_t> Caret, const QRectF& Clip) const {
    fLayout.draw(&Painter, Origin, Ranges, Clip);
    if (Caret) {
        fLayout.drawCursor(&Painter, Origin, static_cast<int>(*Caret));
    }
}

void TQtParagraphShaper::SetFont(const QFont& Font) {
    fFont = Font;
    fLineHeight = QFontMetricsF(Font).height();
}

std::unique_ptr<TShapedParagraph> TQtParagraphShaper::Shape(std::u16string_view Shown,
                                                            double Width) const {
    return std::make_unique<TQtShapedParagraph>(Shown, fFont, Width, fLineHeight);
}

} // namespace vortelle
