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

#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "logcore/LogSearch.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>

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
    bool Indexing() const noexcept { return fIndexer != nullptr; }
    bool Finding() const noexcept { return fSearch != nullptr; }
    // Paragraphs (lines, longer lines counted per piece) once indexed, else 0.
    std::uint64_t ParagraphCount() const noexcept { return fParagraphCount; }

    // The rows on screen, top to bottom, as their text.
    QStringList VisibleRows();
    // The top row: its paragraph and the row in it.
    std::uint64_t TopParagraph() const noexcept { return fTop.Paragraph; }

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

    // Starts finding Needle after the selection (before it when Backward);
    // FindFinished tells the outcome.
    void Find(const QString& Needle, bool MatchCase, bool Backward);
    void CancelFind() noexcept;

    // The message shown when a selection is too large to copy.
    QString CopyLimitMessage() const;
    // Test seam: a smaller limit without a huge log.
    void SetCopyLimit(std::uint64_t Limit) noexcept { fCopyLimit = Limit; }

signals:
    void FindFinished(bool Found, const QString& Needle);
    // The log changed on disk or could no longer be read; the view has closed.
    void FileChanged(const QString& FileName);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    struct TLaid {
        // The paragraph; its text is handed over to Text, the layout's.
        TParagraph Paragraph;
        QString Text;
        std::unique_ptr<QTextLayout> Layout;
        int Rows = 1;
        qreal Height = 0;
        TLaid() = default;
        TLaid(const TLaid&) = delete;
        TLaid& operator=(const TLaid&) = delete;
        // The shown text is wiped once the layout no longer shares it.
        ~TLaid();
    };
    // A row of the screen: its paragraph, the row in it and its top.
    struct TScreenRow {
        std::shared_ptr<const TLaid> Laid;
        int Row;
        qreal Top;
    };
    struct TRowPos {
        std::uint64_t Paragraph = 0;
        int Row = 0;
        friend auto operator<=>(const TRowPos&, const TRowPos&) = default;
    };

    std::shared_ptr<const TLaid> Laid(std::uint64_t Paragraph) const;
    std::uint64_t PreviousParagraph(std::uint64_t Paragraph) const;
    TRowPos MoveRows(TRowPos From, std::int64_t Rows) const;
    qreal RowHeight(TRowPos Row) const;
    // The top row that puts Row on the last fully visible row of the view.
    TRowPos TopWithRowAtBottom(TRowPos Row) const;
    TRowPos EndTop() const;
    TRowPos RowOf(TTextPos Pos) const;
    std::vector<TScreenRow> ScreenRows() const;
    int PageRows() const;
    qreal LineHeight() const;
    void SetTop(TRowPos Top);
    void SyncBar();
    void BarValueChanged(int Value);
    void BarAction(int Action);
    void EnsureVisible(TTextPos Pos);
    TTextPos HitTest(QPoint Point) const;
    TTextPos MoveCaretRows(TTextPos From, int Rows) const;
    TTextPos MoveCaretColumns(TTextPos From, int Columns) const;
    void MoveCaret(TTextPos To, bool Extend);
    void Poll();
    void ReportChanged();
    // Runs Step; a read error means the file changed under the view.
    template <class F> void Guarded(F&& Step);

    std::shared_ptr<TLogDocument> fDocument;
    std::unique_ptr<TLogIndexer> fIndexer;
    std::unique_ptr<TLogSearch> fSearch;
    std::uint64_t fParagraphCount = 0;
    mutable QHash<std::uint64_t, std::shared_ptr<TLaid>> fLaid;
    mutable std::optional<TRowPos> fEndTop;
    TRowPos fTop;
    TTextPos fAnchor;
    TTextPos fCaret;
    std::uint64_t fCopyLimit = kCopyLimit;
    int fShift = 0;
    int fBarValue = 0;
    bool fSyncingBar = false;
    bool fChangeReported = false;
    int fWheelRest = 0;
    QTimer fPoll;
    int fPolls = 0;
};

} // namespace vortelle
