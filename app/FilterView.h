#pragma once

// The filtered view: the Qt face of the view layer's TFilterViewModel. In
// place of the log's text, only the lines a filter keeps, one row each, led
// by the line's number in the log ("123456: text"); the model says what the
// rows, the selection and the badge are, and this widget paints them and
// turns Qt's events into the model's actions. The horizontal bar, which
// depends on how wide the painted rows are, is this widget's own.

#include "view/FilterViewModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace vortelle {

class TFilterView : public QAbstractScrollArea, private TFilterViewHost {
    Q_OBJECT

public:
    static constexpr std::uint64_t kCopyLimit = TFilterViewModel::kCopyLimit;
    static constexpr qsizetype kRowUnits = TFilterViewModel::kRowUnits;

    explicit TFilterView(QWidget* Parent = nullptr);
    ~TFilterView() override;

    // The model this widget shows and drives.
    TFilterViewModel& Model() noexcept { return fModel; }

    // Starts filtering Document with Matcher (lines with no match when
    // Invert), shown as it runs; Label names the filter in the badge.
    void Start(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TTextMatcher> Matcher, bool Invert, const QString& Label);
    void Stop() noexcept { fModel.Stop(); }
    bool IsOpen() const noexcept { return fModel.IsOpen(); }
    bool Filtering() const noexcept { return fModel.Filtering(); }
    std::uint64_t Count() const noexcept { return fModel.Count(); }
    std::uint64_t ShownCount() const noexcept { return fModel.ShownCount(); }
    const TLogFilter* Filter() const noexcept { return fModel.Filter(); }

    QString BadgeText() const { return QString::fromStdU16String(fModel.BadgeText()); }
    QStringList VisibleRows();
    std::uint64_t TopRow() const noexcept { return fModel.TopRow(); }

    std::uint64_t CurrentRow() const noexcept { return fModel.CurrentRow(); }
    std::pair<std::uint64_t, std::uint64_t> Selection() const noexcept {
        return fModel.Selection();
    }
    void SetCurrentRow(std::uint64_t Row, bool Extend = false) {
        fModel.SetCurrentRow(Row, Extend);
    }
    void SelectAll() { fModel.SelectAll(); }
    std::optional<TFilterLine> CurrentLine() const { return fModel.CurrentLine(); }
    // The selected rows as "N: text" lines joined by "\n". Throws Exception
    // when their lines span more than the copy limit.
    QString SelectedText() const;
    void Copy() { fModel.Copy(); }

    void Find(std::shared_ptr<const TTextMatcher> Matcher, const QString& Needle, bool Backward) {
        fModel.Find(std::move(Matcher), Needle.toStdU16String(), Backward);
    }
    void CancelFind() noexcept { fModel.CancelFind(); }
    bool Finding() const noexcept { return fModel.Finding(); }
    bool Counting() const noexcept { return fModel.Counting(); }
    // What the last find says: its wrap-around, "Match n of m" once counted.
    QString FindBadge() const { return QString::fromStdU16String(fModel.FindBadge()); }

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
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    // TFilterViewHost
    void Redraw() override { viewport()->update(); }
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Text) override;
    void Post(std::function<void()> Step) override;
    void StartPolling() override;
    void StopPolling() override { fPoll.stop(); }
    void FindEnded(bool Found, const std::u16string& Needle) override;
    void ChooseLine(std::uint64_t Number) override { emit LineChosen(Number); }
    void AskToLeave() override { emit LeaveAsked(); }
    void LogChanged() override { emit FileChanged(); }

    void SetViewport();
    void SyncHorizontalBar();

    TFilterViewModel fModel;
    QBasicTimer fPoll;
    // The widest row drawn so far, for the horizontal bar.
    int fWidest = 0;
};

} // namespace vortelle
