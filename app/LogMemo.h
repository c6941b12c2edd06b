#pragma once

// The memo: the plain text edit a log that fits is shown in. Its copies of
// the selection (Ctrl+C into the CLIPBOARD, and on X11 every change of the
// selection into PRIMARY, which the edit makes itself) are made once as
// UTF-8 plain text and wiped when the clipboard lets them go, instead of the
// edit's own rich-text fragments, which are rendered again (HTML, ODF, plain)
// for every reader and freed unwiped.
//
// The memo's marked lines are its blocks with a mark of their own (user
// data), so a mark goes where the document moves its block: it stays with
// its line through edits elsewhere, goes with the line, and stays on the
// first part of a split line (the block the split leaves in place). Marked
// blocks are painted over the mark tint across the whole width, under the
// text and the selection, for the blocks on screen only.

#include <QPlainTextEdit>

#include <cstdint>
#include <span>
#include <vector>

class QMimeData;
class QPaintEvent;
class QTextBlock;

namespace vortelle {

class TLogMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TLogMemo(QWidget* Parent = nullptr);

    // The marked lines (block numbers, ascending); marks (Marked) or
    // unmarks the lines Lines (those past the last line are left alone).
    std::vector<std::uint64_t> Marks() const;
    void SetMarked(std::span<const std::uint64_t> Lines, bool Marked);
    static bool Marked(const QTextBlock& Block);

protected:
    // The selection as plain text, line breaks as "\n" (as the edit's own
    // copy gives it), in a TWipedMimeData.
    QMimeData* createMimeDataFromSelection() const override;
    // The marked blocks' tint, then the edit's own paint over it.
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace vortelle
