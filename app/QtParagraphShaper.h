#pragma once

// Paragraphs of a large log laid out by Qt as the memo lays out its lines:
// in the memo's font, wrapped at word boundaries or anywhere, with its tab
// stops, each in a QTextLayout of its own over the paragraph's text (shared,
// not copied: the view layer wipes it after the layout is gone).

#include "view/ParagraphShaper.h"

#include <QFont>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QPointF;
class QRectF;
class QTextCharFormat;

namespace vortelle {

class TQtShapedParagraph final : public TShapedParagraph {
public:
    TQtShapedParagraph(std::u16string_view Text, const QFont& Font, qreal Width, qreal LineHeight);

    int Rows() const override { return fRows; }
    std::ptrdiff_t RowStart(int Row) const override;
    std::ptrdiff_t RowLimit(int Row) const override;
    double CaretX(int Row, std::ptrdiff_t Column) const override;
    std::ptrdiff_t ColumnAt(int Row, double X) const override;
    double RowY(int Row) const override;
    double RowHeight(int Row) const override;

    // Draws the paragraph with its top left corner at Origin in the
    // painter's pen, each of Ranges (none overlapping) in its format, and
    // the caret before column Caret when given.
    void Draw(QPainter& Painter, const QPointF& Origin,
              const QList<QTextLayout::FormatRange>& Ranges, std::optional<std::ptrdiff_t> Caret,
              const QRectF& Clip) const;

private:
    QTextLayout fLayout;
    qreal fLineHeight;
    int fRows = 1;
};

class TQtParagraphShaper final : public TParagraphShaper {
public:
    void SetFont(const QFont& Font);
    std::unique_ptr<TShapedParagraph> Shape(std::u16string_view Text, double Width) const override;
    double LineHeight() const override { return fLineHeight; }

private:
    QFont fFont;
    qreal fLineHeight = 1;
};

} // namespace vortelle
