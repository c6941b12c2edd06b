#pragma once

// The paragraphs of a large log laid out as the memo lays out its lines: in
// the memo's font, wrapped at word boundaries or anywhere, with its tab stops.
// Only the paragraphs asked for are read, decrypted and laid out, each in a
// QTextLayout of its own, kept in a cache. Also what the view asks of the laid
// out rows: their text, hit tests, caret places and drawing.
//
// The paragraph's shown text becomes the layout's QString here and nowhere
// else.

#include "logcore/LogDocument.h"
#include "logcore/RowModel.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPointF;
class QRectF;
class QTextCharFormat;

namespace vortelle {

// A paragraph of the log and its layout.
class TLaidParagraph {
public:
    // Lays Paragraph out in Font, rows Width wide.
    TLaidParagraph(TParagraph Paragraph, const QFont& Font, qreal Width);
    TLaidParagraph(const TLaidParagraph&) = delete;
    TLaidParagraph& operator=(const TLaidParagraph&) = delete;

    std::uint64_t Start() const noexcept { return fShown.Paragraph.Start; }
    std::uint64_t Next() const noexcept { return fShown.Paragraph.Next; }
    bool Last() const noexcept { return fShown.Paragraph.Last; }
    bool EndsWithBreak() const noexcept { return fShown.Paragraph.EndsWithBreak(); }
    // The length of the shown text, in UTF-16 units: its end column.
    qsizetype Length() const noexcept { return fShown.Text.size(); }
    // The rows it is laid out in, at least one.
    int Rows() const noexcept { return fRows; }

    // The shown text of row Row.
    QString RowText(int Row) const;
    // The row that holds the column Column (the last row when none does).
    int RowOfColumn(qsizetype Column) const;
    // The first column of row Row, and the column its End key goes to: the
    // row's end, before the space a wrapped row breaks at.
    qsizetype RowStart(int Row) const;
    qsizetype RowEnd(int Row) const;
    // The x of the caret before Column in row Row, and the column nearest to
    // X in row Row; 0 when the row is not laid out.
    qreal CaretX(int Row, qsizetype Column) const;
    qsizetype ColumnAt(int Row, qreal X) const;
    // The height of row Row, or Fallback when it is not laid out.
    qreal RowHeight(int Row, qreal Fallback) const;
    // The y of row Row within the paragraph.
    qreal RowY(int Row) const;

    // Draws the paragraph with its top left corner at Origin, the columns
    // [SelectedFrom, SelectedTo) in Selected, and the caret before column
    // Caret when given.
    void Draw(QPainter& Painter, const QPointF& Origin, qsizetype SelectedFrom,
              qsizetype SelectedTo, const QTextCharFormat& Selected, std::optional<qsizetype> Caret,
              const QRectF& Clip) const;

private:
    // The paragraph, its shown text handed over to a QString for the layout
    // and wiped on death unless something still shares it. It dies after the
    // layout, which shares the text.
    struct TShown {
        explicit TShown(TParagraph Shown);
        ~TShown();
        TShown(const TShown&) = delete;
        TShown& operator=(const TShown&) = delete;
        TParagraph Paragraph;
        QString Text;
    };

    TShown fShown;
    std::unique_ptr<QTextLayout> fLayout;
    int fRows = 1;
};

// A row of the screen: its paragraph, the row in it and its top.
struct TScreenRow {
    std::shared_ptr<const TLaidParagraph> Laid;
    int Row = 0;
    qreal Top = 0;
};

class TParagraphLayout final : public TRowSource {
public:
    // Laid-out paragraphs kept before the cache starts over.
    static constexpr qsizetype kCacheSize = 4096;

    TParagraphLayout() = default;

    // Lays out the paragraphs of Document from now on.
    void Open(std::shared_ptr<const TLogDocument> Document);
    // Forgets the log and every layout.
    void Close() noexcept;
    // Lays out in Font, rows Width wide (at least 1); layouts made otherwise
    // are forgotten.
    void SetFormat(const QFont& Font, qreal Width);
    // The height of a row of the font, for rows not laid out.
    qreal LineHeight() const noexcept { return fLineHeight; }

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
    // stopping at the start and the end of the log.
    TTextPos MoveColumns(TTextPos Pos, int Columns) const;
    // The rows from Top down, the first at y == First, up to the first row
    // that reaches Bottom or the log's last row.
    std::vector<TScreenRow> ScreenRows(TRowPos Top, qreal First, qreal Bottom) const;
    // The place under (X, Y) in Rows: in the last row that starts at or
    // above Y (the first when none does), X from the text's left edge.
    static TTextPos HitTest(const std::vector<TScreenRow>& Rows, qreal X, qreal Y);
    // Draws Rows with the text's left edge at Left: [SelectedFirst,
    // SelectedLast) in Selected, the caret at Caret when given.
    static void DrawRows(QPainter& Painter, const std::vector<TScreenRow>& Rows, qreal Left,
                         TTextPos SelectedFirst, TTextPos SelectedLast,
                         const QTextCharFormat& Selected, std::optional<TTextPos> Caret,
                         const QRectF& Clip);

private:
    std::shared_ptr<const TLogDocument> fDocument;
    QFont fFont;
    qreal fWidth = 1;
    qreal fLineHeight = 1;
    mutable QHash<std::uint64_t, std::shared_ptr<const TLaidParagraph>> fLaid;
};

} // namespace vortelle
