#include "app/LogMemo.h"

#include "app/WipedMimeData.h"
#include "view/LevelColours.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace vortelle {

namespace {

// A block's mark: its presence is the mark.
class TMarkData final : public QTextBlockUserData {};

} // namespace

TLogMemo::TLogMemo(QWidget* Parent) : QPlainTextEdit(Parent) {}

QMimeData* TLogMemo::createMimeDataFromSelection() const {
    QString text = textCursor().selectedText();
    // The same characters as the edit's own plain-text copy
    // (QTextDocument::toPlainText): its block and line separators become
    // line breaks, a no-break space a space.
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xFDD0: // beginning of a frame
        case 0xFDD1: // end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return new TWipedMimeData(text);
}

bool TLogMemo::Marked(const QTextBlock& Block) {
    return dynamic_cast<const TMarkData*>(Block.userData()) != nullptr;
}

std::vector<std::uint64_t> TLogMemo::Marks() const {
    std::vector<std::uint64_t> marks;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (Marked(block)) {
            marks.push_back(static_cast<std::uint64_t>(block.blockNumber()));
        }
    }
    return marks;
}

void TLogMemo::SetMarked(std::span<const std::uint64_t> Lines, bool Marked) {
    const auto count = static_cast<std::uint64_t>(document()->blockCount());
    for (const std::uint64_t line : Lines) {
        if (line >= count) {
            continue;
        }
        QTextBlock block = document()->findBlockByNumber(static_cast<int>(line));
        if (Marked != TLogMemo::Marked(block)) {
            // The document owns the data and deletes what it replaces.
            block.setUserData(Marked ? new TMarkData : nullptr);
        }
    }
    viewport()->update();
}

void TLogMemo::paintEvent(QPaintEvent* Event) {
    {
        QPainter painter(viewport());
        const QColor tint(kMarkTint.R, kMarkTint.G, kMarkTint.B);
        const QPointF offset = contentOffset();
        const int bottom = Event->rect().bottom();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF box = blockBoundingGeometry(block).translated(offset);
            if (box.top() > bottom) {
                break;
            }
            if (block.isVisible() && Marked(block)) {
                painter.fillRect(QRectF(0, box.top(), viewport()->width(), box.height()), tint);
            }
        }
    }
    QPlainTextEdit::paintEvent(Event);
}

} // namespace vortelle
