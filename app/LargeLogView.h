#pragma once

// The read-only view that takes the memo's place for logs too large for it:
// the Qt face of the view layer's TLargeViewModel. Qt's events become the
// model's actions, and the rows, badges and scroll bar it says are painted
// here; paragraphs are laid out by TQtParagraphShaper in the memo's font.

#include "app/QtParagraphShaper.h"
#include "view/LargeViewModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace vortelle {

class TLargeLogView : public QAbstractScrollArea, private TLargeViewHost {
    Q_OBJECT

public:
    static constexpr std::uint64_t kCopyLimit = TLargeViewModel::kCopyLimit;

    explicit TLargeLogView(QWidget* Parent = nullptr);
    ~TLargeLogView() override;

    // The model this widget shows and drives.
    TLargeViewModel& Model() noexcept { return fModel; }

    // Shows Document from its start and starts indexing it.
    void Open(std::shared_ptr<TLogDocument> Document);
    // Cancels the background work, forgets the log and what was shown.
    void Close() noexcept { fModel.Close(); }
    bool IsOpen() const noexcept { return fModel.IsOpen(); }
    const TLogDocument* Document() const noexcept { return fModel.Document(); }

    bool Indexing() const noexcept { return fModel.Indexing(); }
    bool Finding() const noexcept { return fModel.Finding(); }
    bool Counting() const noexcept { return fModel.Counting(); }
    std::uint64_t ParagraphCount() const noexcept { return fModel.ParagraphCount(); }
    std::optional<std::uint64_t> LineCount() const noexcept { return fModel.LineCount(); }
    // The runs of repeated cipher blocks the index has reached so far.
    const TRepeatedBlocks& RepeatedBlocks() const noexcept { return fModel.RepeatedBlocks(); }
    void GoToLine(std::uint64_t Line) { fModel.GoToLine(Line); }
    bool WaitingForLine() const noexcept { return fModel.WaitingForLine(); }
    void CancelGoToLine() noexcept { fModel.CancelGoToLine(); }

    // The rows on screen, top to bottom, as their text.
    QStringList VisibleRows();
    std::uint64_t TopParagraph() const noexcept { return fModel.TopParagraph(); }
    void ScrollToStart() { fModel.ScrollToStart(); }
    void ScrollToEnd() { fModel.ScrollToEnd(); }
    void ScrollRows(std::int64_t Rows) { fModel.ScrollRows(Rows); }

    TTextPos Anchor() const noexcept { return fModel.Anchor(); }
    TTextPos Caret() const noexcept { return fModel.Caret(); }
    bool HasSelection() const noexcept { return fModel.HasSelection(); }
    void SetSelection(TTextPos Anchor, TTextPos Caret) { fModel.SetSelection(Anchor, Caret); }
    void SelectAll() { fModel.SelectAll(); }
    // The selected text, lines joined by "\n". Throws Exception when the
    // selection spans more than the copy limit.
    QString SelectedText() const;
    // Puts the selection on the clipboard; throws Exception when it is too
    // large.
    void Copy() { fModel.Copy(); }

    void Find(const TFindWhat& What, bool Backward,
              std::shared_ptr<const TTextMatcher> Matcher = nullptr) {
        fModel.Find(What, Backward, std::move(Matcher));
    }
    void CancelFind() noexcept { fModel.CancelFind(); }
    QString FindBadge() const { return QString::fromStdU16String(fModel.FindBadge()); }

    QString CopyLimitMessage() const;
    void SetCopyLimit(std::uint64_t Limit) noexcept { fModel.SetCopyLimit(Limit); }

signals:
    void FindFinished(bool Found, const QString& Needle);
    // The index is complete: LineCount() is known.
    void Indexed();
    // The index reached more runs of repeated cipher blocks (or a run grew).
    void BlocksRepeated();
    // The log changed on disk or could no longer be read; the view has closed.
    void FileChanged(const QString& FileName);

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    // TLargeViewHost
    void Redraw() override;
    void RedrawNow() override;
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Text) override;
    void Post(std::function<void()> Step) override;
    void StartPolling() override;
    void StopPolling() override;
    void FindEnded(bool Found, const std::u16string& Needle) override;
    void IndexDone() override { emit Indexed(); }
    void RepeatedBlocksFound() override { emit BlocksRepeated(); }
    void LogChanged(const std::string& FileName) override;

    void SetViewport();
    void BarAction(int Action);

    TQtParagraphShaper fShaper;
    TLargeViewModel fModel;
    QBasicTimer fPoll;
};

} // namespace vortelle
