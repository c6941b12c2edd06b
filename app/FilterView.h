#pragma once

// The filtered view: in place of the log's text, only the lines a filter
// keeps, one row each, led by the line's number in the log ("123456: text").
//
// The filter runs in the background (TLogFilter) and the rows grow as it
// finds lines; the view keeps only where the lines start and reads the rows
// on screen from the log as it shows them. Read-only: rows are selected whole
// and copied with their numbers; Enter or a double-click chooses a line (the
// window then shows it in the whole log), Esc leaves the filter. A badge in
// the upper right corner names the filter and counts its lines.

#include "logcore/LogDocument.h"
#include "logcore/LogFilter.h"
#include "logcore/TextMatcher.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vortelle {

class TFilterView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Selections of more than this many bytes of the log are not copied, as
    // in the large view.
    static constexpr std::uint64_t kCopyLimit = 16 << 20;
    // A row shows at most this many units of its line, then "…"; the whole
    // line is copied, and shown in the log.
    static constexpr qsizetype kRowUnits = 2000;
    // The interval the filter and a find are polled at, and the time a find
    // reads rows for at a time on the window's thread.
    static constexpr int kPollMs = 30;
    static constexpr int kFindSliceMs = 15;

    explicit TFilterView(QWidget* Parent = nullptr);
    ~TFilterView() override;

    // Starts filtering Document with Matcher (lines with no match when
    // Invert), shown as it runs; Label names the filter in the badge.
    void Start(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TTextMatcher> Matcher, bool Invert, const QString& Label);
    // Cancels the filter and a find, forgets the lines.
    void Stop() noexcept;
    bool IsOpen() const noexcept { return fFilter != nullptr; }
    // True while the filter still looks for lines.
    bool Filtering() const noexcept { return fFilter && !fFilter->Finished(); }
    // The lines kept so far.
    std::uint64_t Count() const noexcept { return fFilter ? fFilter->Count() : 0; }
    // The lines the view has taken in at its last poll, and painted since.
    std::uint64_t ShownCount() const noexcept { return fShownCount; }
    const TLogFilter* Filter() const noexcept { return fFilter.get(); }

    // What the badge says: "Filter: <label> — N lines (Esc shows all)".
    QString BadgeText() const;
    // The rows on screen, top to bottom, as their text.
    QStringList VisibleRows();
    std::uint64_t TopRow() const noexcept { return fTop; }

    // The current row (the caret's), and the selection: rows [first, last].
    std::uint64_t CurrentRow() const noexcept { return fCaret; }
    std::pair<std::uint64_t, std::uint64_t> Selection() const noexcept;
    // Makes Row current and scrolls it into view; Extend keeps the anchor.
    void SetCurrentRow(std::uint64_t Row, bool Extend = false);
    void SelectAll();
    // The line of the current row, if there is one.
    std::optional<TFilterLine> CurrentLine() const;
    // The selected rows as "N: text" lines joined by "\n". Throws Exception
    // when their lines span more than kCopyLimit bytes of the log.
    QString SelectedText() const;
    void Copy();

    // Finds the next row (the previous one when Backward) after the current
    // one whose line holds a match, reading rows a slice at a time; past the
    // last row it goes on from the first (and the other way). FindFinished
    // tells the outcome.
    void Find(std::shared_ptr<const TTextMatcher> Matcher, const QString& Needle, bool Backward);
    void CancelFind() noexcept;
    bool Finding() const noexcept { return fFind.has_value(); }
    // Set when the last find went on past an end: what the badge says of it.
    QString WrapText() const { return fWrapText; }

signals:
    // Enter or a double-click: the line numbered Number was chosen.
    void LineChosen(std::uint64_t Number);
    // Esc with no find running: the filter is to be left.
    void LeaveAsked();
    void FindFinished(bool Found, const QString& Needle);
    // The log changed on disk or could no longer be read; the view has stopped.
    void FileChanged();

protected:
    bool event(QEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    struct TFindState {
        std::shared_ptr<const TTextMatcher> Matcher;
        QString Needle;
        bool Backward = false;
        // The row the find started after, the row it looks at next, and the
        // rows it has looked at.
        std::uint64_t From = 0;
        std::uint64_t Next = 0;
        std::uint64_t Looked = 0;
        std::uint64_t Total = 0;
    };

    template <class F> void CatchReadError(F&& Step);
    void Poll();
    void FindStep();
    void EndFind(std::optional<std::uint64_t> Row);
    int RowHeight() const;
    // Where the rows start: below the badge.
    int TopMargin() const;
    int PageRows() const;
    void SyncBars();
    void SetTop(std::uint64_t Top);
    std::uint64_t RowAt(int Y) const;
    // The text of row Row: its number and as much of its line as a row shows.
    QString RowText(std::uint64_t Row) const;
    // The whole text of the line that starts at Start, up to MaxBytes of the
    // log (the rest of a longer line is left out).
    std::u16string LineText(std::uint64_t Start, std::uint64_t MaxBytes) const;
    void ReportChanged();

    std::shared_ptr<const TLogDocument> fDocument;
    std::unique_ptr<TLogFilter> fFilter;
    QString fLabel;
    QBasicTimer fPoll;
    std::uint64_t fTop = 0;
    std::uint64_t fAnchor = 0;
    std::uint64_t fCaret = 0;
    std::uint64_t fShownCount = 0;
    int fShift = 0;
    int fPolls = 0;
    bool fChangeReported = false;
    std::optional<TFindState> fFind;
    QString fWrapText;
    // The widest row drawn so far, for the horizontal bar.
    int fWidest = 0;
};

} // namespace vortelle
