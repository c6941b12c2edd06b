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

#include "view/MemoRuler.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <span>
#include <vector>

class QMimeData;
class QPaintEvent;
class QTextBlock;

namespace vortelle {

class TRulerStrip;

// The memo also shows an overview ruler of its text beside its vertical bar:
// the lines at warning or above as its highlighter gave them their levels,
// and the matches its count finds (TMemoRuler).
class TLogMemo final : public QPlainTextEdit, public TMemoRulerHost {
    Q_OBJECT

public:
    explicit TLogMemo(QWidget* Parent = nullptr);

    // The marked lines (block numbers, ascending); marks (Marked) or
    // unmarks the lines Lines (those past the last line are left alone).
    std::vector<std::uint64_t> Marks() const;
    void SetMarked(std::span<const std::uint64_t> Lines, bool Marked);
    static bool Marked(const QTextBlock& Block);
    TMemoRuler& Ruler() noexcept { return fRuler; }
    // The ruler's ticks changed (a count found more matches): it is painted
    // again.
    void RulerChanged();

    // TMemoRulerHost
    TRulerBar MemoBar() const override;
    double MemoRowOf(std::size_t Unit) const override;
    void ScrollMemoTo(int Value) override;
    std::size_t MemoLineFrom(std::size_t First, std::size_t End, ETick Kind) const override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // The selection as plain text, line breaks as "\n" (as the edit's own
    // copy gives it), in a TWipedMimeData.
    QMimeData* createMimeDataFromSelection() const override;
    // The marked blocks' tint, then the edit's own paint over it.
    void paintEvent(QPaintEvent* Event) override;

private:
    // Tells the ruler the text's length and its lines' levels, once the
    // highlighter has coloured a change.
    void TellRuler();

    TMemoRuler fRuler{*this};
    TRulerStrip* fStrip = nullptr;
    bool fTelling = false;
};

} // namespace vortelle
