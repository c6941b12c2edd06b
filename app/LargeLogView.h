#pragma once

// The read-only view that takes the memo's place for logs too large for it.
//
// Scroll model: the vertical scroll bar counts bytes of the log (scaled down
// for logs beyond its integer range), so it is complete and exact from the
// first screen on: a bar position is the byte the top row starts in. Only the
// paragraphs on screen are read, decrypted and laid out, with the memo's font,
// wrapping and tab stops. Moving by rows (wheel, keys, arrows of the bar)
// walks the laid-out paragraphs; jumps (dragging the bar, Ctrl+Home/End) find
// the paragraph at the byte. In the background the log is indexed (every
// paragraph counted, every byte read once) and searched.
//
// The parts: TParagraphLayout reads and lays out paragraphs, TRowModel keeps
// the top row and maps it to the bar, TBackgroundWork runs the index and the
// search. The view joins them to Qt's events, and catches the read errors of
// a file that shrank where events and the bar's signals come in.

#include "app/ParagraphLayout.h"
#include "logcore/BackgroundWork.h"
#include "logcore/LogDocument.h"
#include "logcore/RowModel.h"
#include "logcore/TextMatcher.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vortelle {

class TLargeLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Selections larger than this many bytes of the log are not copied: the
    // clipboard and the programs pasting from it are not made for more.
    static constexpr std::uint64_t kCopyLimit = 16 << 20;

    explicit TLargeLogView(QWidget* Parent = nullptr);
    ~TLargeLogView() override;

    // Shows Document from its start and starts indexing it.
    void Open(std::shared_ptr<TLogDocument> Document);
    // Cancels the background work, forgets the log and what was shown.
    void Close() noexcept;
    bool IsOpen() const noexcept { return fDocument != nullptr; }
    const TLogDocument* Document() const noexcept { return fDocument.get(); }

    // True until the index is complete and taken in.
    bool Indexing() const noexcept { return fWork.Indexing(); }
    bool Finding() const noexcept { return fWork.Finding(); }
    // Paragraphs (lines, longer lines counted per piece) once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept { return fWork.ParagraphCount(); }

    // Lines of the log (line breaks + 1, as the memo counts them) once
    // indexed, else nullopt.
    std::optional<std::uint64_t> LineCount() const noexcept { return fWork.LineCount(); }
    // The runs of repeated cipher blocks the index has reached so far.
    const TRepeatedBlocks& RepeatedBlocks() const noexcept { return fWork.RepeatedBlocks(); }
    // Shows line Line (from 1; past the last, the last) at the top, selected
    // whole. Before the index has counted up to its end it waits, polled with
    // the background work, with the progress in the corner; Esc cancels.
    void GoToLine(std::uint64_t Line);
    bool WaitingForLine() const noexcept { return fPendingLine.has_value(); }
    void CancelGoToLine() noexcept;

    // The rows on screen, top to bottom, as their text.
    QStringList VisibleRows();
    // The top row: its paragraph and the row in it.
    std::uint64_t TopParagraph() const noexcept { return fRows.Top().Paragraph; }

    void ScrollToStart();
    void ScrollToEnd();
    // Moves the top by Rows rows (negative: up).
    void ScrollRows(std::int64_t Rows);

    TTextPos Anchor() const noexcept { return fAnchor; }
    TTextPos Caret() const noexcept { return fCaret; }
    bool HasSelection() const noexcept { return fAnchor != fCaret; }
    // Selects [Anchor, Caret) (either order) and scrolls the caret into view.
    void SetSelection(TTextPos Anchor, TTextPos Caret);
    void SelectAll();
    // The selected text, lines joined by "\n". Throws Exception when the
    // selection spans more than kCopyLimit bytes.
    QString SelectedText() const;
    // Puts the selection on the clipboard, or says that it is too large.
    void Copy();

    // Starts finding What's needle after the selection (before it when
    // Backward); FindFinished tells the outcome. Past the log's end (start)
    // the search goes on from the start (end) up to where it began. With
    // Matcher (a regular expression, a whole word) its matches are found,
    // the needle only names them; else the needle is found as it is. The
    // matches are counted in the background, once per What.
    void Find(const TFindWhat& What, bool Backward,
              std::shared_ptr<const TTextMatcher> Matcher = nullptr);
    void CancelFind() noexcept;
    // True while the matches of the last find are being counted or the
    // match found is being numbered.
    bool Counting() const noexcept { return fWork.Counting(); }
    // What the last find says in the badge under the progress: the wrap
    // around, "Match n of m" once known; empty from the next find on.
    QString FindBadge() const;

    // The message shown when a selection is too large to copy.
    QString CopyLimitMessage() const;
    // The largest selection copied, in bytes of the log (kCopyLimit unless set).
    void SetCopyLimit(std::uint64_t Limit) noexcept { fCopyLimit = Limit; }

signals:
    void FindFinished(bool Found, const QString& Needle);
    // The index is complete: LineCount() is known.
    void Indexed();
    // The index reached more runs of repeated cipher blocks (or a run grew).
    void BlocksRepeated();
    // The log changed on disk or could no longer be read; the view has closed.
    void FileChanged(const QString& FileName);

protected:
    // Every event of the view and of its viewport comes in through these
    // two; a read error in any of them is taken as a change of the file.
    bool event(QEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    // Runs Step, the whole of an entry point. A read error means the file
    // shrank under the view: it is reported once the event is over.
    template <class F> void CatchReadError(F&& Step);
    // A new width, height or font: lays out again and keeps the top row.
    void Relayout();
    int PageRows() const;
    std::vector<TScreenRow> ScreenRows() const;
    // After the row model moved: the bar follows, the screen is drawn again.
    void Scrolled();
    void SetTop(TRowPos Top);
    void SyncBar();
    void BarValueChanged(int Value);
    void BarAction(int Action);
    TTextPos MoveCaretRows(TTextPos From, int Rows) const;
    void MoveCaret(TTextPos To, bool Extend);
    void CopySelection();
    void SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match, const QString& Needle);
    void ReportChanged();
    // Goes to the line waited for once the index knows where it is.
    void TryGoToLine();

    std::shared_ptr<TLogDocument> fDocument;
    TParagraphLayout fLayout;
    TRowModel fRows{fLayout};
    TBackgroundWork fWork;
    QBasicTimer fPoll;
    TTextPos fAnchor;
    TTextPos fCaret;
    std::optional<std::uint64_t> fPendingLine;
    // The last find: its wrap-around text, whether its match is numbered,
    // and the number the badge shows.
    QString fWrapText;
    bool fFindBackward = false;
    bool fNumbering = false;
    std::optional<TBackgroundWork::TMatchNumber> fShownNumber;
    std::uint64_t fCopyLimit = kCopyLimit;
    int fBarValue = 0;
    bool fSyncingBar = false;
    bool fChangeReported = false;
    int fWheelRest = 0;
};

} // namespace vortelle
