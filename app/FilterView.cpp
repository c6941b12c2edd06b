#include "app/FilterView.h"

#include "app/Badge.h"
#include "app/WidgetText.h"
#include "app/WipedMimeData.h"
#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "sysutil/File.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace vortelle {

namespace {

// The memo's document margin.
constexpr int kMargin = 4;
// Polls between two looks at the file on disk.
constexpr int kChangePolls = 8;

} // namespace

TFilterView::TFilterView(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
}

TFilterView::~TFilterView() {
    Stop();
}

template <class F> void TFilterView::CatchReadError(F&& Step) {
    try {
        Step();
    } catch (const EReadError&) {
        // The file shrank under the view: say so once the event is over.
        QTimer::singleShot(0, this, [this] { ReportChanged(); });
    }
}

bool TFilterView::event(QEvent* Event) {
    bool handled = true;
    CatchReadError([&] { handled = QAbstractScrollArea::event(Event); });
    return handled;
}

bool TFilterView::viewportEvent(QEvent* Event) {
    bool handled = true;
    CatchReadError([&] { handled = QAbstractScrollArea::viewportEvent(Event); });
    return handled;
}

void TFilterView::Start(std::shared_ptr<const TLogDocument> Document,
                        std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
                        const QString& Label) {
    Stop();
    fDocument = std::move(Document);
    fLabel = Label;
    fChangeReported = false;
    fFilter = std::make_unique<TLogFilter>(fDocument, std::move(Matcher), Invert);
    fPoll.start(kPollMs, this);
    SyncBars();
    viewport()->update();
}

void TFilterView::Stop() noexcept {
    fPoll.stop();
    fFind.reset();
    fWrapText.clear();
    fFilter.reset();
    fDocument.reset();
    fTop = fAnchor = fCaret = 0;
    fShownCount = 0;
    fShift = 0;
    fPolls = 0;
    fWidest = 0;
    {
        const QSignalBlocker blockV(verticalScrollBar());
        const QSignalBlocker blockH(horizontalScrollBar());
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
    }
    viewport()->update();
}

QString TFilterView::BadgeText() const {
    if (!fFilter) {
        return {};
    }
    const std::uint64_t count = fFilter->Count();
    QString text = QStringLiteral("Filter: %1 — %2 %3")
                       .arg(fLabel)
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    if (fFilter->LimitReached()) {
        text += QStringLiteral(", stopped: more lines than memory is kept for");
    } else if (!fFilter->Finished()) {
        text += QStringLiteral(" so far");
    }
    text += QStringLiteral(" (Esc shows all)");
    if (fFind) {
        text +=
            QStringLiteral("\nFinding %1% (Esc cancels)")
                .arg(fFind->Total == 0 ? 0 : static_cast<int>(100 * fFind->Looked / fFind->Total));
    } else if (!fWrapText.isEmpty()) {
        text = JoinBadgeTexts(text, fWrapText);
    }
    return text;
}

// ---- Rows ---------------------------------------------------------------------

int TFilterView::RowHeight() const {
    return std::max(1, QFontMetrics(font()).lineSpacing());
}

int TFilterView::TopMargin() const {
    return QFontMetrics(font()).height() + 6 + 2 * kMargin;
}

int TFilterView::PageRows() const {
    return std::max(1, (viewport()->height() - TopMargin() - kMargin) / RowHeight());
}

void TFilterView::SyncBars() {
    const std::uint64_t count = Count();
    const std::uint64_t page = static_cast<std::uint64_t>(PageRows());
    const std::uint64_t maxTop = count > page ? count - page : 0;
    fShift = 0;
    while ((maxTop >> fShift) > static_cast<std::uint64_t>(INT_MAX / 2)) {
        ++fShift;
    }
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setRange(0, static_cast<int>(maxTop >> fShift));
    verticalScrollBar()->setPageStep(static_cast<int>(std::max<std::uint64_t>(1, page >> fShift)));
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(static_cast<int>(std::min(fTop, maxTop) >> fShift));
    horizontalScrollBar()->setRange(0, std::max(0, fWidest + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(QFontMetrics(font()).averageCharWidth() * 4);
}

void TFilterView::SetTop(std::uint64_t Top) {
    const std::uint64_t count = Count();
    const std::uint64_t page = static_cast<std::uint64_t>(PageRows());
    const std::uint64_t maxTop = count > page ? count - page : 0;
    fTop = std::min(Top, maxTop);
    SyncBars();
    viewport()->update();
}

void TFilterView::scrollContentsBy(int, int) {
    const std::uint64_t value = static_cast<std::uint64_t>(verticalScrollBar()->value()) << fShift;
    // A bar scaled down moves the top in steps; the top keeps its own row
    // while the bar stands where it stood.
    if ((fTop >> fShift) != (value >> fShift)) {
        fTop = value;
    }
    viewport()->update();
}

std::uint64_t TFilterView::RowAt(int Y) const {
    const int row = std::max(0, (Y - TopMargin()) / RowHeight());
    return fTop + static_cast<std::uint64_t>(row);
}

std::u16string TFilterView::LineText(std::uint64_t Start, std::uint64_t MaxBytes) const {
    std::u16string text;
    std::uint64_t at = Start;
    for (;;) {
        TParagraph paragraph = fDocument->ReadParagraph(at);
        text += paragraph.Text;
        SecureWipeContainer(paragraph.Text);
        if (paragraph.Last || paragraph.EndsWithBreak() || paragraph.Next - Start >= MaxBytes) {
            return text;
        }
        at = paragraph.Next;
    }
}

QString TFilterView::RowText(std::uint64_t Row) const {
    const TFilterLine line = fFilter->Line(Row);
    TParagraph paragraph = fDocument->ReadParagraph(line.Start);
    const bool goesOn = !paragraph.Last && !paragraph.EndsWithBreak();
    const auto length = static_cast<qsizetype>(paragraph.Text.size());
    QString text = QString::number(line.Number) + QStringLiteral(": ") +
                   QStringView(paragraph.Text).left(kRowUnits).toString();
    SecureWipeContainer(paragraph.Text);
    if (goesOn || length > kRowUnits) {
        text += QChar(0x2026);
    }
    return text;
}

QStringList TFilterView::VisibleRows() {
    QStringList rows;
    if (!fFilter) {
        return rows;
    }
    const std::uint64_t count = Count();
    for (int i = 0; i < PageRows() && fTop + static_cast<std::uint64_t>(i) < count; ++i) {
        rows << RowText(fTop + static_cast<std::uint64_t>(i));
    }
    return rows;
}

void TFilterView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!fFilter) {
        return;
    }
    const int height = RowHeight();
    const int left = kMargin - horizontalScrollBar()->value();
    const std::uint64_t count = Count();
    const auto [first, last] = Selection();
    painter.setClipRect(0, TopMargin(), viewport()->width(), viewport()->height());
    for (int i = 0; i <= PageRows(); ++i) {
        const std::uint64_t row = fTop + static_cast<std::uint64_t>(i);
        if (row >= count) {
            break;
        }
        QString text = RowText(row);
        const TTextWiper wiper(text);
        const QRect rect(0, TopMargin() + i * height, viewport()->width(), height);
        const bool selected = row >= first && row <= last;
        if (selected) {
            painter.fillRect(rect,
                             palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                             QPalette::Highlight));
        }
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect(left, rect.top(), INT_MAX / 4, height);
        QRect bounds;
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, text,
                         &bounds);
        fWidest = std::max(fWidest, bounds.width());
        if (row == fCaret && hasFocus()) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    // The badge above the rows: the filter, its lines, and what a find does.
    painter.setClipping(false);
    PaintBadge(painter, viewport()->rect().topRight() + QPoint(-4, 4), BadgeText(), palette(),
               font());
    if (horizontalScrollBar()->maximum() < fWidest + 2 * kMargin - viewport()->width()) {
        QTimer::singleShot(0, this, [this] { SyncBars(); });
    }
}

void TFilterView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    SetTop(fTop);
}

// ---- Selection ------------------------------------------------------------------

std::pair<std::uint64_t, std::uint64_t> TFilterView::Selection() const noexcept {
    return {std::min(fAnchor, fCaret), std::max(fAnchor, fCaret)};
}

void TFilterView::SetCurrentRow(std::uint64_t Row, bool Extend) {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    fCaret = std::min(Row, count - 1);
    if (!Extend) {
        fAnchor = fCaret;
    }
    const std::uint64_t page = static_cast<std::uint64_t>(PageRows());
    if (fCaret < fTop) {
        SetTop(fCaret);
    } else if (fCaret >= fTop + page) {
        SetTop(fCaret + 1 - page);
    }
    viewport()->update();
}

void TFilterView::SelectAll() {
    const std::uint64_t count = Count();
    if (count == 0) {
        return;
    }
    fAnchor = 0;
    fCaret = count - 1;
    viewport()->update();
}

std::optional<TFilterLine> TFilterView::CurrentLine() const {
    if (!fFilter || fCaret >= Count()) {
        return std::nullopt;
    }
    return fFilter->Line(fCaret);
}

QString TFilterView::SelectedText() const {
    const std::uint64_t count = Count();
    if (!fFilter || count == 0) {
        return {};
    }
    const auto [first, last] = Selection();
    if (last >= count) {
        return {};
    }
    // The bytes of the log the selected lines take, at most: from the first
    // line's start to the start of the line after the last one.
    const std::uint64_t lastStart = fFilter->Line(last).Start;
    const std::uint64_t span = lastStart - fFilter->Line(first).Start;
    if (span > kCopyLimit) {
        throw Exception(QStringLiteral("The selection is too large to copy: at most %1 MiB of the "
                                       "log can be copied at a time")
                            .arg(kCopyLimit >> 20)
                            .toStdString());
    }
    std::uint64_t budget = kCopyLimit - span;
    QString text;
    try {
        for (std::uint64_t row = first; row <= last; ++row) {
            const TFilterLine line = fFilter->Line(row);
            std::u16string shown = LineText(line.Start, row == last ? budget + 1 : kCopyLimit + 1);
            if (row == last && shown.size() > budget) {
                SecureWipeContainer(shown);
                throw Exception(
                    QStringLiteral("The selection is too large to copy: at most %1 MiB of "
                                   "the log can be copied at a time")
                        .arg(kCopyLimit >> 20)
                        .toStdString());
            }
            QString number = QString::number(line.Number) + QStringLiteral(": ");
            if (row != first) {
                number.prepend(QLatin1Char('\n'));
            }
            AppendWiped(text, number);
            AppendWiped(text, QStringView(shown));
            SecureWipeContainer(shown);
        }
    } catch (...) {
        WipeText(text);
        throw;
    }
    return text;
}

void TFilterView::Copy() {
    CatchReadError([&] {
        QString text = SelectedText();
        const TTextWiper wiper(text);
        if (!text.isEmpty()) {
            CopyToClipboard(text);
        }
    });
}

// ---- Input ----------------------------------------------------------------------

void TFilterView::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        if (fFind) {
            CancelFind();
        } else {
            emit LeaveAsked();
        }
        return;
    }
    if (!fFilter) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    if (Event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (Event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool extend = (Event->modifiers() & Qt::ShiftModifier) != 0;
    const std::uint64_t page = static_cast<std::uint64_t>(std::max(1, PageRows() - 1));
    const std::uint64_t count = Count();
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const std::optional<TFilterLine> line = CurrentLine()) {
            emit LineChosen(line->Number);
        }
        return;
    case Qt::Key_Up:
        SetCurrentRow(fCaret > 0 ? fCaret - 1 : 0, extend);
        return;
    case Qt::Key_Down:
        SetCurrentRow(fCaret + 1, extend);
        return;
    case Qt::Key_PageUp:
        SetCurrentRow(fCaret > page ? fCaret - page : 0, extend);
        return;
    case Qt::Key_PageDown:
        SetCurrentRow(fCaret + page, extend);
        return;
    case Qt::Key_Home:
        SetCurrentRow(0, extend);
        return;
    case Qt::Key_End:
        SetCurrentRow(count > 0 ? count - 1 : 0, extend);
        return;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TFilterView::mousePressEvent(QMouseEvent* Event) {
    if (!fFilter || Event->button() != Qt::LeftButton) {
        return;
    }
    const std::uint64_t row = RowAt(static_cast<int>(Event->position().y()));
    if (row < Count()) {
        SetCurrentRow(row, (Event->modifiers() & Qt::ShiftModifier) != 0);
    }
}

void TFilterView::mouseMoveEvent(QMouseEvent* Event) {
    if (!fFilter || (Event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    const int y = static_cast<int>(Event->position().y());
    std::uint64_t row = RowAt(y);
    if (y < TopMargin() && fTop > 0) {
        row = fTop - 1;
    }
    SetCurrentRow(row, true);
}

void TFilterView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (!fFilter || Event->button() != Qt::LeftButton) {
        return;
    }
    const std::uint64_t row = RowAt(static_cast<int>(Event->position().y()));
    if (row < Count()) {
        SetCurrentRow(row);
        emit LineChosen(fFilter->Line(row).Number);
    }
}

// ---- Background -----------------------------------------------------------------

void TFilterView::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != fPoll.timerId()) {
        QAbstractScrollArea::timerEvent(Event);
        return;
    }
    CatchReadError([&] { Poll(); });
}

void TFilterView::Poll() {
    if (!fFilter) {
        return;
    }
    if (const std::exception_ptr error = fFilter->Error()) {
        ReportChanged();
        return;
    }
    if (++fPolls % kChangePolls == 0 && fDocument->ChangedOnDisk()) {
        ReportChanged();
        return;
    }
    if (fFind) {
        FindStep();
    }
    const std::uint64_t count = fFilter->Count();
    if (count != fShownCount) {
        // The caret stays where it is: it starts on the first row (Stop),
        // and keys, clicks and finds move it on the rows found so far, also
        // before this poll first sees them.
        fShownCount = count;
        SyncBars();
        viewport()->update();
    } else if (fFilter->Finished() && fFind == std::nullopt) {
        // Nothing moves any more but the look at the disk.
        viewport()->update();
    }
}

void TFilterView::ReportChanged() {
    if (fChangeReported || !fFilter) {
        return;
    }
    fChangeReported = true;
    Stop();
    emit FileChanged();
}

void TFilterView::Find(std::shared_ptr<const TTextMatcher> Matcher, const QString& Needle,
                       bool Backward) {
    fWrapText.clear();
    const std::uint64_t count = Count();
    if (!fFilter || count == 0) {
        emit FindFinished(false, Needle);
        return;
    }
    TFindState find;
    find.Matcher = std::move(Matcher);
    find.Needle = Needle;
    find.Backward = Backward;
    find.From = std::min(fCaret, count - 1);
    find.Total = count;
    find.Next = Backward ? (find.From + count - 1) % count : (find.From + 1) % count;
    fFind = std::move(find);
    CatchReadError([&] { FindStep(); });
    viewport()->update();
}

void TFilterView::CancelFind() noexcept {
    fFind.reset();
    viewport()->update();
}

void TFilterView::FindStep() {
    if (!fFind) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    TFindState& find = *fFind;
    while (find.Looked < find.Total) {
        const TFilterLine line = fFilter->Line(find.Next);
        std::u16string text = LineText(line.Start, TLogFilter::kMatchReach);
        const bool found = find.Matcher->Matches(text);
        SecureWipeContainer(text);
        ++find.Looked;
        if (found) {
            EndFind(find.Next);
            return;
        }
        find.Next = find.Backward ? (find.Next + find.Total - 1) % find.Total
                                  : (find.Next + 1) % find.Total;
        if (slice.elapsed() >= kFindSliceMs) {
            viewport()->update();
            return;
        }
    }
    EndFind(std::nullopt);
}

void TFilterView::EndFind(std::optional<std::uint64_t> Row) {
    const TFindState find = std::move(*fFind);
    fFind.reset();
    if (Row) {
        // Past the last row it went on from the first, or the other way.
        if (!find.Backward && *Row <= find.From) {
            fWrapText = vortelle::WrapText(false);
        } else if (find.Backward && *Row >= find.From) {
            fWrapText = vortelle::WrapText(true);
        }
        SetCurrentRow(*Row);
    }
    viewport()->update();
    emit FindFinished(Row.has_value(), find.Needle);
}

} // namespace vortelle
