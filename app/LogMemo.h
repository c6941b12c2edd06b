#pragma once

// The memo: the plain text edit a log that fits is shown in. Its copies of
// the selection (Ctrl+C into the CLIPBOARD, and on X11 every change of the
// selection into PRIMARY, which the edit makes itself) are made once as
// UTF-8 plain text and wiped when the clipboard lets them go, instead of the
// edit's own rich-text fragments, which are rendered again (HTML, ODF, plain)
// for every reader and freed unwiped.

#include <QPlainTextEdit>

class QMimeData;

namespace vortelle {

class TLogMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TLogMemo(QWidget* Parent = nullptr);

protected:
    // The selection as plain text, line breaks as "\n" (as the edit's own
    // copy gives it), in a TWipedMimeData.
    QMimeData* createMimeDataFromSelection() const override;
};

} // namespace vortelle
