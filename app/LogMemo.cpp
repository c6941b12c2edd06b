/*
 * Shows a log in a plain text edit, keeps marks on its blocks and feeds an overview ruler beside
 * the vertical bar. A text change queues one pass over the document, which hands the ruler the
 * text length and then each block's start, level and mark. Calls from the ruler's side come back
 * through the Memo methods, which turn text positions into bar rows and find the next tick. Marks
 * live in the blocks' user data, which the painting, the ruler pass and the mark list read through
 * one test.
 */
#include "app/LogMemo.h"

#include "app/LevelHighlighter.h"
#include "app/RulerStrip.h"
#include "app/WipedMimeData.h"
#include "view/LevelColours.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

namespace vortelle {

namespace {

// A block's mark: its presence is the mark.
class TMarkData final : public QTextBlockUserData {};

} // namespace

TLogMemo::TLogMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
    fStrip = new TRulerStrip(*this, [this]() -> TRulerModel* { return &fRuler; });
    fStrip->SetShown(true);
    // The highlighter colours a change as it is made; the ruler reads the
    // levels it gave after it.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // A burst of changes queues a single pass: the flag stays set until that pass starts.
        if (!fTelling) {
            fTelling = true;
            QTimer::singleShot(0, this, [this] { TellRuler(); });
        }
    });
    QScrollBar* const bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, fStrip, qOverload<>(&QWidget::update));
    connect(bar, &QScrollBar::rangeChanged, fStrip, qOverload<>(&QWidget::update));
}

void TLogMemo::TellRuler() {
    // Cleared first, so that a change from here on queues a new pass.
    fTelling = false;
    // The count includes the final block's separator, which is no text: "ab\ncd" counts 6 and
    // gives 5, an empty document 0.
    fRuler.TextShown(static_cast<std::size_t>(std::max(0, document()->characterCount() - 1)));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        fRuler.AddLine(static_cast<std::size_t>(block.position()),
                       TLevelHighlighter::BlockLevel(block.userState()), Marked(block));
    }
    fStrip->update();
}

void TLogMemo::RulerChanged() {
    fStrip->update();
}

void TLogMemo::resizeEvent(QResizeEvent* Event) {
    QPlainTextEdit::resizeEvent(Event);
    fStrip->Place();
}

TRulerBar TLogMemo::MemoBar() const {
    const QScrollBar* const bar = verticalScrollBar();
    return {bar->maximum(), bar->pageStep(), bar->value()};
}

// Rows are wrapped lines, the vertical bar's own unit. In a block whose first row is 10, a unit on
// its third wrapped line gives 12. A position past the text gives the row just after the last
// page.
double TLogMemo::MemoRowOf(std::size_t Unit) const {
    const QTextBlock block = document()->findBlock(static_cast<int>(Unit));
    if (!block.isValid()) {
        return verticalScrollBar()->maximum() + verticalScrollBar()->pageStep();
    }
    int row = block.firstLineNumber();
    // A block not laid out yet has no lines; its first row then stands for all its units.
    if (const QTextLayout* const layout = block.layout();
        layout != nullptr && layout->lineCount() > 0) {
        const QTextLine line =
            layout->lineForTextPosition(static_cast<int>(Unit) - block.position());
        row += line.isValid() ? line.lineNumber() : 0;
    }
    return row;
}

void TLogMemo::ScrollMemoTo(int Value) {
    verticalScrollBar()->setValue(Value);
}

// The search starts at the block holding First, which may begin before it and is then passed over.
// With blocks at 0, 10 and 25, First 12 and End 30, only the one at 25 can match. First comes back
// when nothing matches. Error takes in higher levels, Warning only its own.
std::size_t TLogMemo::MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const {
    for (QTextBlock block = document()->findBlock(static_cast<int>(First));
         block.isValid() && static_cast<std::size_t>(block.position()) < End;
         block = block.next()) {
        const ELevel level = TLevelHighlighter::BlockLevel(block.userState());
        const bool kind = Kind == ETick::Mark    ? Marked(block)
                          : Kind == ETick::Error ? level >= ELevel::Error
                                                 : level == ELevel::Warning;
        if (static_cast<std::size_t>(block.position()) >= First && kind) {
            return static_cast<std::size_t>(block.position());
        }
    }
    return First;
}

QMimeData* TLogMemo::createMimeDataFromSelection() const {
    // Blocks are joined by U+2029 here, not "\n". Each replacement is one unit for one, so the
    // text is changed in place.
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
    // An unmarked block has null user data, for which the cast gives null too.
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
        // Compared in 64 bits before the cast to int, so a huge number cannot wrap round to a real
        // block.
        if (line >= count) {
            continue;
        }
        QTextBlock block = document()->findBlockByNumber(static_cast<int>(line));
        if (Marked != TLogMemo::Marked(block)) {
            // The document owns the data and deletes what it replaces.
            block.setUserData(Marked ? new TMarkData : nullptr);
        }
    }
    // Setting user data does not signal a content change, so the repaint and the ruler pass are
    // asked for here.
    viewport()->update();
    TellRuler();
}

void TLogMemo::paintEvent(QPaintEvent* Event) {
    {
        // This painter must end before the edit's own paint opens another on the same viewport,
        // hence the inner scope.
        QPainter painter(viewport());
        const QColor tint(kMarkTint.R, kMarkTint.G, kMarkTint.B);
        const QPointF offset = contentOffset();
        const int bottom = Event->rect().bottom();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF box = blockBoundingGeometry(block).translated(offset);
            // Blocks run downwards, so the first one below the exposed area ends the walk.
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
