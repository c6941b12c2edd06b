#include "app/LogMemo.h"

#include "app/WipedMimeData.h"

#include <QTextCursor>

namespace vortelle {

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

} // namespace vortelle
